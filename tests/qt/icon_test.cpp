#include "app/icon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <cstdint>

namespace {

class IconSizeTest : public ::testing::TestWithParam<int> {};

TEST(IconTest, HasEveryImageSize) {
  const QIcon icon = ZentrovaIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (int s : {16, 24, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
}

TEST_P(IconSizeTest, IsDrawnInsideATransparentSquare) {
  const int size = GetParam();
  const QImage image =
      ZentrovaIcon().pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(size, size));

  // Transparent corners: the artwork is a battery on its side, not a filled square.
  for (QPoint corner :
       {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)}) {
    EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << size;
  }
  // Opaque in the middle, and a fair share of the square is drawn.
  EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
  int drawn = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  EXPECT_GT(drawn, size * size / 3) << size;
  EXPECT_LT(drawn, size * size * 3 / 4) << size;
}

TEST(IconTest, IsTheSameEveryTime) {
  const QImage a = ZentrovaIcon().pixmap(QSize(48, 48)).toImage();
  const QImage b = ZentrovaIcon().pixmap(QSize(48, 48)).toImage();
  EXPECT_EQ(a, b);
}

// The Windows build has no Qt: it takes app/zentrova.ico as it is. The file must hold the
// picture this code draws, at every size (redraw it with `zentrova-icon-png --ico`).
TEST(IconTest, TheWindowsIconFileHoldsTheSamePictureAtEverySize) {
  QFile file(QStringLiteral(ZENTROVA_SOURCE_DIR "/app/zentrova.ico"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray ico = file.readAll();
  auto le = [&](qsizetype at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(ico.at(at + i));
    return v;
  };
  ASSERT_GE(ico.size(), 6);
  EXPECT_EQ(le(2, 2), 1u) << "an icon";
  ASSERT_EQ(le(4, 2), 5u);
  for (qsizetype entry = 0; entry < 5; ++entry) {
    const qsizetype at = 6 + 16 * entry;
    const int size = le(at, 1) == 0 ? 256 : static_cast<int>(le(at, 1));
    SCOPED_TRACE(size);
    const QImage stored = QImage::fromData(ico.mid(le(at + 12, 4), le(at + 8, 4)), "PNG");
    ASSERT_EQ(stored.size(), QSize(size, size));
    EXPECT_EQ(stored.convertToFormat(QImage::Format_ARGB32),
              ZentrovaIconImage(size).convertToFormat(QImage::Format_ARGB32));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconSizeTest, ::testing::Values(16, 24, 32, 48, 256));

}  // namespace
