#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The logo every document prints: the shop's own picture when storage hands
// it over, else the logo that ships with the program. The default is bundled
// rather than downloaded, so that no storage address (and no token) is built
// into the program and a document never waits on it.
namespace DocumentLogo {

// The encoded picture of the bundled default logo (PNG).
QByteArray defaultLogo();

// The shop's picture at `pictureUrl` (the address the profile's upload stored;
// the placeholder picture of a new profile counts as none),
// fetched through the cloud request helper, when it answers 200 or 201 with a
// whole picture; otherwise (no address, offline, 404, not a picture) the default
// logo. Never throws: a logo never stops a document.
QCoro::Task<QByteArray> resolve(QString pictureUrl);

// Whether `bytes` hold a whole PNG, JPEG, GIF or BMP picture, told by its
// signature and its end (a cut download fails).
bool isWholePicture(const QByteArray& bytes);

} // namespace DocumentLogo
} // namespace tindrel
