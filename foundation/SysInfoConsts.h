/*
 * Holds the untranslated strings from which the system description is put together: EditionText
 * picks an edition name by product number, SystemVersionText picks one of three formats and one of
 * two bitness words. The constants themselves stay in the source language, since cvTranslate is
 * applied to the chosen pointer at each use. FormatSafe fills the formats from argument lists
 * built in SystemVersionText, so the order of those lists and the placeholders here must be
 * changed together.
 */
#pragma once

// Translatable texts of the system description: the edition names of the
// product types, the version-line formats and the bitness words. They are
// marked here and translated where they are used.

#include "Translation.h"

namespace SysInfoConsts {

// Edition names carry no leading space: EditionText puts one in front, and the formats write name
// and edition as "%s%s" with nothing between. Product numbers 1 and 28 share this text.
inline constexpr const char *rsUltimate = N_("Ultimate Edition");
inline constexpr const char *rsHomeBasic = N_("Home Basic");
inline constexpr const char *rsHomePremium = N_("Home Premium");
inline constexpr const char *rsEnterprise = N_("Enterprise");
inline constexpr const char *rsBusiness = N_("Business");
inline constexpr const char *rsStandardFull = N_("Server Standard Edition (full)");
inline constexpr const char *rsDatacenterFull = N_("Server Datacenter (full)");
inline constexpr const char *rsSmallBusiness = N_("Small Business Server");
inline constexpr const char *rsEnterpriseFull = N_("Server Enterprise (full)");
inline constexpr const char *rsStarter = N_("Starter Edition");
inline constexpr const char *rsDatacenterCore = N_("Server Datacenter (core)");
inline constexpr const char *rsStandardCore = N_("Server Standard Edition (core)");
inline constexpr const char *rsEnterpriseCore = N_("Server Enterprise (core)");
inline constexpr const char *rsEnterpriseItanium =
    N_("Server Enterprise for Itanium-based Systems");
inline constexpr const char *rsWebServer = N_("Web Server Edition");
inline constexpr const char *rsCluster = N_("Cluster Server");
inline constexpr const char *rsHomeServer = N_("Home Server");
inline constexpr const char *rsStorageExpress = N_("Storage Server Express");
inline constexpr const char *rsStorageStandard = N_("Storage Server Standard");
inline constexpr const char *rsStorageWorkgroup = N_("Storage Server Workgroup");
inline constexpr const char *rsStorageEnterprise = N_("Storage Server Enterprise");
inline constexpr const char *rsEssentialServer = N_("Essential Server");
inline constexpr const char *rsSmallBusinessPremium = N_("Small Business Server Premium");
inline constexpr const char *rsWebServerCore = N_("Web Server Edition (core)");
inline constexpr const char *rsEssentialManagement = N_("Essential Business Management Server");
inline constexpr const char *rsEssentialSecurity = N_("Essential Business Security Server");
inline constexpr const char *rsEssentialMessaging = N_("Essential Business Messaging Server");
inline constexpr const char *rsServerFoundation = N_("Server Foundation");
inline constexpr const char *rsHomePremiumServer = N_("Home Premium Server");
inline constexpr const char *rsEssentialNoHyperV = N_("Essential Server without Hyper-V");
inline constexpr const char *rsHyperV = N_("Hyper-V Server");
inline constexpr const char *rsProfessional = N_("Professional");
inline constexpr const char *rsProfessionalMedia = N_("Professional with Media Center");
// Chosen for product number 0xABCDABCD only; a number without a case gives an empty edition, not
// this text.
inline constexpr const char *rsUnlicensed = N_("Unlicensed product");

// Name, edition, display version, build, bitness.
inline constexpr const char *rsVersionSub = N_("%s%s (Version %s, Build %d, %s)");
// Name, edition, major, minor, build, service pack, bitness.
inline constexpr const char *rsVersionPlain = N_("%s%s (Version %d.%d, Build %d, %6:s)");
// Shares the seven arguments of rsVersionPlain, indexed from 0, so the service pack (index 5) can
// come before the version numbers. Name "X", no edition, 5, 2, 100, 1 gives "X - Service Pack 1
// (Version 5.2, Build 100, ...)".
inline constexpr const char *rsVersionServicePack =
    N_("%s%s - Service Pack %5:d (Version %2:d.%3:d, Build %4:d, %6:s)");
// Chosen by IsX64 and passed as the last argument of all three formats.
inline constexpr const char *rs32Bit = N_("32-bit Edition");
inline constexpr const char *rs64Bit = N_("64-bit Edition");

}  // namespace SysInfoConsts
