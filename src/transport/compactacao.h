#pragma once
// Package archives. ".ZIP" is a standard ZIP archive holding exactly one file; ".TRV" is the
// older single-file format, a gzip stream (the updater's files still travel in it).

#include <QString>

namespace tarvo {

// A new archive vZip (replacing any file of that name) with vArquivo as its only member, stored
// under its bare file name and deflated at level 3. True when the archive holds that one member.
bool fZiparArquivo(const QString& vArquivo, const QString& vZip);

// Extracts the one member of vZip to vDestino (a full path), replacing it. The member's own name
// never decides where it lands: a name with folders in it is written flat to vDestino. Refused
// (False, vDestino untouched): no member or more than one, a folder, a link or any other
// non-regular entry, an encrypted entry, a damaged archive or a member whose data fails its CRC.
bool fDeszipar(const QString& vZip, const QString& vDestino);

// ".TRV": gzip one file into another, and back. False on any failure; the target is written
// through a temporary name, so a failure never leaves a half file under the target's name.
bool fCompactarTRV(const QString& vOrigem, const QString& vDestino);
bool fDescompactarTRV(const QString& vOrigem, const QString& vDestino);

}  // namespace tarvo
