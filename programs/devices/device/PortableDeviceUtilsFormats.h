#pragma once

// What kind of thing a device object is: the program's object types, the
// content types and the object formats with their MTP format codes and
// file-name extensions.

#include <QString>
#include <cstdint>

// The kind of an object as the device program sees it.
enum TObjectType { otUnknown, otDevice, otRoot, otFolder, otFile };

// The properties whose writability can be asked (CanWriteProperty).
enum TObjectProperty { opCreationTime, opLastWriteTime, opSize };

// The content types; the ordinal is a bit number of FileContentTypes.
enum TContentType {
  ctUnknown,
  ctFunctionalObject,
  ctFolder,
  ctImage,
  ctDocument,
  ctContact,
  ctContactGroup,
  ctAudio,
  ctVideo,
  ctTelevision,
  ctPlayList,
  ctMixedContentAlbum,
  ctAudioAlbum,
  ctImageAlbum,
  ctVideoAlbum,
  ctMemo,
  ctEmail,
  ctAppointment,
  ctTask,
  ctProgram,
  ctGenericFile,
  ctCalendar,
  ctGenericMessage,
  ctNetworkAssociation,
  ctTypeCertificate,
  ctWirelessProfile,
  ctMediaCast,
  ctSection,
  ctUnspecified
};
inline constexpr int ContentTypeCount = ctUnspecified + 1;

// The content types that make an object a file, as bits over the ordinals.
inline constexpr uint32_t FileContentTypes = 0x157987B8;

// The object formats, in declared order.
enum TObjectFormat {
  ofUnknown,
  ofScript,
  ofExecutable,
  ofText,
  ofHtml,
  ofDigPrintOrder,
  ofAudioInterchange,
  ofWave,
  ofMp3,
  ofAvi,
  ofMpeg,
  ofAdvStream,
  ofExif,
  ofTiffEp,
  ofFlashPix,
  ofBmp,
  ofCamImg,
  ofGif,
  ofJpgInterchange,
  ofPtCloudData,
  ofPict,
  ofPng,
  ofTiff,
  ofTiffIt,
  ofJp2,
  ofJpX,
  ofWinImg,
  ofWma,
  ofWmv,
  ofWplPlaylist,
  ofM3uPlaylist,
  ofMplPlaylist,
  ofAsxPlaylist,
  ofPlsPlaylist,
  ofAbstractContactGroup,
  ofAbstractMediaCast,
  ofVCalendar,
  ofICalendar,
  ofAbstractContact,
  ofVCard2,
  ofVCard3,
  ofIcon,
  ofXml,
  ofAdvAudioCoding,
  ofAudible,
  ofFlac,
  ofOgg,
  ofMp4,
  ofM4a,
  ofMp2,
  ofMSWord,
  ofCompiledHtml,
  ofMSExel,
  ofMSPowerpoint,
  ofNetworkAssoc,
  ofX509Ceritficate,
  ofMSWfc,
  of3Gp,
  of3Gpa,
  ofPropsOnly
};
inline constexpr int ObjectFormatCount = ofPropsOnly + 1;

// MTP object format codes that have no member of their own.
namespace MtpFormat {
enum : uint16_t {
  Undefined = 0x3000,
  Association = 0x3001,  // a folder
  UndefinedImage = 0x3800,
  UndefinedAudio = 0xB900,
  UndefinedVideo = 0xB980,
  QuickTime = 0x300D,
  AbstractAudioVideoPlaylist = 0xBA05,
  AbstractAudioAlbum = 0xBA03,
  Firmware = 0xB802,
};
}

// The MTP format code of a member; 0 for the three members that have none
// (ofIcon, ofM4a, of3Gpa).
uint16_t ObjectFormatCode(TObjectFormat Format);
// The member with that code; ofUnknown when no member has it.
TObjectFormat ObjectFormatFromCode(uint16_t Code);
// The file-name extension of a member (without the dot), or empty.
QString ObjectFormatExtension(TObjectFormat Format);
// The first member whose extension is Ext (any letter case; "txt" gives
// ofText); ofUnknown when none has it.
TObjectFormat ObjectFormatFromExtension(const QString &Ext);
// The content type of a file of that MTP format: images, audio, video,
// playlists, contacts, calendars, documents and programs by their codes,
// ctFolder for an association, ctGenericFile for anything else.
TContentType ContentTypeFromFormatCode(uint16_t Code);
// The content type of a file of that member (ContentTypeFromFormatCode of
// its code; the three members without a code by what they hold).
TContentType ContentTypeFromFormat(TObjectFormat Format);
// True when objects of that content type are files.
inline bool IsFileContentType(TContentType Type) {
  return int(Type) < 32 && ((FileContentTypes >> int(Type)) & 1) != 0;
}
