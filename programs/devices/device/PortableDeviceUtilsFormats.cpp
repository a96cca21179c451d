/*
 * Translates between object format members, MTP format codes, file-name extensions and content
 * types. One constant table, indexed by the member's ordinal, serves the first three: going from a
 * member is a direct index, going back to one is a scan that takes the first match. Content types
 * come from a separate switch over the raw code, and a member is classified by first turning it
 * into its code. Nothing here keeps state, and unmatched input falls back to a default value.
 */
#include "PortableDeviceUtilsFormats.h"

namespace {

// A row belongs to a member by position alone, so a member added in the middle of the enum needs
// its row at the same place. A row too few still compiles: the last one is then zero-filled, with
// code 0 and a null Extension.
struct TFormatEntry {
  uint16_t Code;  // 0: the format has no MTP code
  const char *Extension;
};

// In the order of TObjectFormat.
constexpr TFormatEntry Formats[ObjectFormatCount] = {
    {0x3000, ""},     {0x3002, "txt"},  {0x3003, ""},     {0x3004, "txt"},    {0x3005, "html"},
    {0x3006, "dpof"}, {0x3007, "aiff"}, {0x3008, "wav"},  {0x3009, "mp3"},    {0x300A, "avi"},
    {0x300B, "mpeg"}, {0x300C, "asf"},  {0x3801, "jpg"},  {0x3802, "tiffep"}, {0x3803, "flashpix"},
    {0x3804, "bmp"},  {0x3805, "ciff"}, {0x3807, "gif"},  {0x3808, "jfif"},   {0x3809, "pcd"},
    {0x380A, "pict"}, {0x380B, "png"},  {0x380D, "tiff"}, {0x380E, "tiffit"}, {0x380F, "jp2"},
    {0x3810, "jpx"},  {0xB881, "wim"},  {0xB901, "wma"},  {0xB981, "wmv"},    {0xBA10, "wpl"},
    {0xBA11, "m3u"},  {0xBA12, "mpl"},  {0xBA13, "asx"},  {0xBA14, "pls"},    {0xBA06, ""},
    {0xBA0B, ""},     {0xBE02, "vcs"},  {0xBE03, "ics"},  {0xBB81, ""},       {0xBB82, "vcf"},
    {0xBB83, "vcf"},  {0, "ico"},       {0xBA82, "xml"},  {0xB903, "aac"},    {0xB904, "aax"},
    {0xB906, "flac"}, {0xB902, "ogg"},  {0xB982, "mp4"},  {0, "m4a"},         {0xB983, "mp2"},
    {0xBA83, "doc"},  {0xBA84, "chm"},  {0xBA85, "xls"},  {0xBA86, "pps"},    {0xB102, ""},
    {0xB103, "x509"}, {0xB104, "wfc"},  {0xB984, "3gp"},  {0, "gpa"},         {0x3001, ""},
};

}  // namespace

uint16_t ObjectFormatCode(TObjectFormat Format) {
  return int(Format) >= 0 && int(Format) < ObjectFormatCount ? Formats[Format].Code : 0;
}

TObjectFormat ObjectFormatFromCode(uint16_t Code) {
  // Several rows hold 0 for "no code"; without this test the scan would return the first of them,
  // ofIcon.
  if (Code == 0) return ofUnknown;
  for (int i = 0; i < ObjectFormatCount; ++i)
    if (Formats[i].Code == Code) return TObjectFormat(i);
  return ofUnknown;
}

QString ObjectFormatExtension(TObjectFormat Format) {
  if (int(Format) < 0 || int(Format) >= ObjectFormatCount) return {};
  return QString::fromLatin1(Formats[Format].Extension);
}

TObjectFormat ObjectFormatFromExtension(const QString &Ext) {
  const QString ext = Ext.toLower();
  if (ext.isEmpty()) return ofUnknown;
  // A text file is text rather than a script.
  if (ext == QLatin1String("txt")) return ofText;
  // Where members share an extension the earlier row wins: "vcf" gives ofVCard2, not ofVCard3.
  // Only the exact spelling in the table matches, so "htm" gives ofUnknown.
  for (int i = 0; i < ObjectFormatCount; ++i)
    if (ext == QLatin1String(Formats[i].Extension)) return TObjectFormat(i);
  return ofUnknown;
}

TContentType ContentTypeFromFormatCode(uint16_t Code) {
  switch (Code) {
    case MtpFormat::Association: return ctFolder;
    case 0x3002:
    case 0x3004:
    case 0x3005:
    case 0x3006:
    case 0xBA82:
    case 0xBA83:
    case 0xBA84:
    case 0xBA85:
    case 0xBA86: return ctDocument;
    case 0x3003: return ctProgram;
    case 0x3007:
    case 0x3008:
    case 0x3009: return ctAudio;
    case 0x300A:
    case 0x300B:
    case 0x300C:
    // This code has no table row, so going through ObjectFormatFromCode first would lose it and
    // end in ctGenericFile.
    case MtpFormat::QuickTime: return ctVideo;
    case 0xBA06: return ctContactGroup;
    case 0xBA0B: return ctMediaCast;
    case 0xBE02:
    case 0xBE03: return ctCalendar;
    case 0xBB81:
    case 0xBB82:
    case 0xBB83: return ctContact;
    case 0xB102: return ctNetworkAssociation;
    case 0xB103: return ctTypeCertificate;
    case 0xB104: return ctWirelessProfile;
    case MtpFormat::AbstractAudioVideoPlaylist: return ctPlayList;
    case MtpFormat::AbstractAudioAlbum: return ctAudioAlbum;
    default: break;
  }
  // The ranges of the standard: 0x38xx images, 0xB9xx audio (below 0xB980)
  // and video, 0xBA1x playlists, 0xB881 a Windows image.
  if ((Code & 0xFF00) == 0x3800 || Code == 0xB881) return ctImage;
  // 0xB903 (aac) is audio, 0xB982 (mp4) video; 0xB980 itself already counts as video.
  if (Code >= 0xB900 && Code < 0xB980) return ctAudio;
  if (Code >= 0xB980 && Code < 0xBA00) return ctVideo;
  if (Code >= 0xBA10 && Code <= 0xBA14) return ctPlayList;
  return ctGenericFile;
}

TContentType ContentTypeFromFormat(TObjectFormat Format) {
  switch (Format) {
    // The members without a code are settled here, since their code 0 would come out as
    // ctGenericFile.
    case ofIcon: return ctImage;
    case ofM4a:
    case of3Gpa: return ctAudio;
    case ofUnknown: return ctGenericFile;
    default: return ContentTypeFromFormatCode(ObjectFormatCode(Format));
  }
}
