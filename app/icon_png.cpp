// Writes the program's icon as image files, for the packages:
//   zentrova-icon-png DIR NAME SIZE...   makes DIR/SIZExSIZE/apps/NAME.png for each size (the
//                                        hicolor icon theme of the Debian package);
//   zentrova-icon-png --ico FILE         makes the Windows icon FILE (app/zentrova.ico, which
//                                        the cross-build, having no Qt, takes as it is).
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/icon.h"

namespace {

void PutLe(QByteArray& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An icon file whose images are PNG streams, one for each size a Windows window and the
// Explorer ask for; a 256-pixel entry writes its width and height as 0.
QByteArray IcoFile(const std::vector<int>& sizes) {
  std::vector<QByteArray> images;
  for (int size : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ZentrovaIconImage(size).save(&buffer, "PNG");
    images.push_back(png);
  }
  QByteArray out;
  PutLe(out, 0, 2);  // reserved
  PutLe(out, 1, 2);  // an icon, not a cursor
  PutLe(out, static_cast<uint32_t>(sizes.size()), 2);
  uint32_t offset = static_cast<uint32_t>(6 + 16 * sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const uint32_t side = sizes[i] >= 256 ? 0 : static_cast<uint32_t>(sizes[i]);
    PutLe(out, side, 1);
    PutLe(out, side, 1);
    PutLe(out, 0, 1);   // no palette
    PutLe(out, 0, 1);   // reserved
    PutLe(out, 1, 2);   // colour planes
    PutLe(out, 32, 2);  // bits a pixel
    PutLe(out, static_cast<uint32_t>(images[i].size()), 4);
    PutLe(out, offset, 4);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const QByteArray& image : images) out.append(image);
  return out;
}

int WriteIco(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  const QByteArray bytes = IcoFile({16, 24, 32, 48, 256});
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "zentrova-icon-png: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--ico") == 0) return WriteIco(argv[2]);
  if (argc < 4) {
    std::fprintf(stderr, "Usage: zentrova-icon-png DIR NAME SIZE... | zentrova-icon-png --ico FILE\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    int size = 0;
    const char* end = argv[i] + std::strlen(argv[i]);
    const auto [ptr, ec] = std::from_chars(argv[i], end, size);
    if (ec != std::errc() || ptr != end || size < 1 || size > 1024) {
      std::fprintf(stderr, "zentrova-icon-png: bad size '%s'\n", argv[i]);
      return 2;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
    if (!QDir().mkpath(dir) || !ZentrovaIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "zentrova-icon-png: cannot write %s\n", file.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
