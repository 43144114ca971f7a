// SPDX-License-Identifier: GPL-3.0-or-later
// The installed icon: every bitmap has the size its folder names and shows a drawing, the scalable
// icon renders to one, and the desktop entry names the icon that is installed.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kHicolor = QStringLiteral(MVSIM_STAGE_DIR "/usr/share/icons/hicolor");
const QString kAppId = QStringLiteral(MVSIM_APP_ID);

// A drawing rather than an empty or flat picture: most of the square is covered (the tile behind
// the molecule) and the covered part has many colours (rings, bonds, the metal centre).
void ExpectDrawn(const QImage& image, int size) {
  QVERIFY2(!image.isNull(), "the picture cannot be read");
  QCOMPARE(image.width(), size);
  QCOMPARE(image.height(), size);
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  qint64 covered = 0;
  QSet<QRgb> colours;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const QRgb pixel = argb.pixel(x, y);
      if (qAlpha(pixel) < 128) continue;
      ++covered;
      colours.insert(pixel);
    }
  }
  QVERIFY2(covered * 2 > qint64{size} * size,
           qPrintable(QStringLiteral("only %1 of %2 pixels are drawn").arg(covered).arg(qint64{size} * size)));
  QVERIFY2(colours.size() >= 8, qPrintable(QStringLiteral("only %1 colours").arg(colours.size())));
}

}  // namespace

class IconTest : public QObject {
  Q_OBJECT

 private slots:
  void bitmapHasItsSizeAndIsDrawn_data() {
    QTest::addColumn<int>("size");
    for (const QString& size : QStringLiteral(MVSIM_ICON_SIZES).split(u',')) {
      QTest::newRow(qPrintable(size + u'x' + size)) << size.toInt();
    }
  }
  void bitmapHasItsSizeAndIsDrawn() {
    QFETCH(int, size);
    const QString file = QStringLiteral("%1/%2x%2/apps/%3.png").arg(kHicolor).arg(size).arg(kAppId);
    QVERIFY2(QFile::exists(file), qPrintable(file + " is not installed"));
    ExpectDrawn(QImage(file), size);
  }

  void scalableIconRendersToADrawing_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("small") << 20;
    QTest::newRow("large") << 300;
  }
  void scalableIconRendersToADrawing() {
    QFETCH(int, size);
    const QString svg = QStringLiteral("%1/scalable/apps/%2.svg").arg(kHicolor, kAppId);
    QVERIFY2(QFile::exists(svg), qPrintable(svg + " is not installed"));
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString png = scratch.filePath(QStringLiteral("icon.png"));
    QProcess render;
    render.start(QStringLiteral(RSVG_CONVERT),
                 {QStringLiteral("--width"), QString::number(size), QStringLiteral("--height"), QString::number(size),
                  QStringLiteral("--output"), png, svg});
    QVERIFY(render.waitForFinished(60000));
    QVERIFY2(render.exitStatus() == QProcess::NormalExit && render.exitCode() == 0,
             render.readAllStandardError().constData());
    ExpectDrawn(QImage(png), size);
  }

  void desktopEntryNamesTheInstalledIcon() {
    QFile entry(QStringLiteral(MVSIM_STAGE_DIR "/usr/share/applications/%1.desktop").arg(kAppId));
    QVERIFY2(entry.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(entry.fileName()));
    QStringList icons;
    for (const QByteArray& line : entry.readAll().split('\n')) {
      if (line.startsWith("Icon=")) icons << QString::fromUtf8(line.mid(5));
    }
    QCOMPARE(icons, QStringList{kAppId});
  }
};

QTEST_GUILESS_MAIN(IconTest)
#include "IconTest.moc"
