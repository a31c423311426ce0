// Disguised pieces as a picture reader meets them: real JPEG, PNG and GIF files go into a plugin,
// a split with it makes pieces that Qt's decoders read as those pictures, and the HTML page with
// the image-tag pattern shows the pieces as images.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "format/KpxReader.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "platform/IniFile.h"
#include "plugin/KpgFile.h"
#include "split/HtmlIndex.h"
#include "split/SplitPlain.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

using namespace plova;
using namespace plova::test;
namespace fs = std::filesystem;

namespace {

// Takes a disguised split from picture bytes to finished files. Three pictures are packed as
// plugin entries and loaded back, an HTML pattern is saved in a data folder, and a source file is
// split into six pieces. The index written by the split then steers the checks: the headerIndex of
// a piece picks the format and size its picture must have. The plugin entries and the two tables
// of expected values therefore have to keep the same order. A failed encode is only logged by the
// helper; the test itself stops on an empty result.
std::vector<uint8_t> Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) qWarning() << writer.errorString();
  return {bytes.begin(), bytes.end()};
}

QImage Drawing(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  QPainter painter(&image);
  painter.setBrush(QColor(240, 200, 40));
  painter.drawEllipse(4, 4, width - 8, height - 8);
  return image;
}

// Qt writes no GIF: a 2 x 1 picture made by hand (GIF89a, a two-colour table, LZW data).
std::vector<uint8_t> SmallGif() {
  return {'G',  'I',  'F',  '8',  '9',  'a',  0x02, 0x00, 0x01, 0x00, 0x80, 0x00,
          0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
          0x02, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x0A, 0x00, 0x3B};
}

}  // namespace

// GCC 12 bug 105329: assigning a short literal to a std::string, once inlined, gives a bogus
// -Wrestrict in Release builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
class DisguisedPicturesTest : public QObject {
  Q_OBJECT
 private slots:
  void piecesOpenAsTheirPictures() {
    TempDir tmp;
    const std::vector<KpgEntry> pictures = {
        {"jpg", Encoded(Drawing(64, 48), "jpeg")},
        {"png", Encoded(Drawing(32, 40), "png")},
        {"gif", SmallGif()},
    };
    for (const KpgEntry& e : pictures) QVERIFY(!e.data.empty());
    PluginLoad load = LoadPluginBytes(EncodePluginFile("real pictures", pictures), "real");
    QVERIFY2(load.ok(), load.detail.c_str());

    // The image-tag pattern: each link shows its piece as a picture.
    const std::string data = tmp / "data";
    fs::create_directory(data);
    IniFile def(data + "/" + HtmlDefFileName);
    def.WriteInteger("System", "num", 1);
    def.WriteString("Ptn0", "toptitle", "Pictures");
    def.WriteInteger("Ptn0", "imagetag", 1);
    def.WriteInteger("Ptn0", "tabletag", 3);
    // The split gets no IniFile object, only the folder path in its context, so the definitions
    // must be on disk before it runs.
    QVERIFY(def.Save());

    const std::vector<uint8_t> source = PatternBytes(200000, 5);
    WriteFile(tmp / "album.bin", source);
    SplitRequest in;
    in.sourcePath = tmp / "album.bin";
    in.indexPath = tmp / "album.KPX";
    in.splitBy = SplitBy::Count;
    in.pieceCountText = "6";
    in.namePrefix = "album";
    in.extensionPattern = "*.pdf";
    in.scramble = true;
    in.writeHtmlPages = true;
    in.pluginName = "real";
    ScriptedHost host;
    RuntimeRandom runtimeRandom(3);
    SetRandom setRandom;
    SplitContext ctx{host, runtimeRandom, setRandom, data + "/", HtmlReseed::Keep, {}};
    // The context keeps the address of the plugin, not a copy, so `load` has to stay alive until
    // the split has returned.
    ctx.plugin = &load.plugin;
    SplitOutputs out;
    SplitDisguised(SplitMode::Full, in, ctx, out);
    QCOMPARE(host.Only().text, std::string("分割正常完成"));

    const KpxIndex index = ReadKpxIndex(in.indexPath);
    QVERIFY(index.ok());
    QCOMPARE(index.pieces.size(), size_t{6});
    const char* formats[] = {"jpeg", "png", "gif"};
    const QSize sizes[] = {QSize(64, 48), QSize(32, 40), QSize(2, 1)};
    const std::string page = ReadTextFile(tmp / HtmlIndexFileName);
    // The checks follow the record of the piece at hand, so they hold whichever picture it was
    // given.
    for (const PieceRecord& piece : index.pieces) {
      const QString path = QString::fromStdString(tmp / piece.pieceName);
      QImageReader reader(path);
      // The format is asked for before read(): once the picture has been read, QImageReader may
      // report an empty format.
      QCOMPARE(reader.format(), QByteArray(formats[piece.headerIndex]));
      const QImage image = reader.read();
      QVERIFY2(!image.isNull(), qPrintable(path + ": " + reader.errorString()));
      // Ties the decoded picture to its entry: headerIndex 1 means the PNG, so 32 x 40 is
      // expected.
      QCOMPARE(image.size(), sizes[piece.headerIndex]);
      // The tag is matched exactly, with no quotes round the piece name.
      QVERIFY2(page.find("<IMG SRC=" + piece.pieceName + ">") != std::string::npos, piece.pieceName.c_str());
    }
  }
};
#pragma GCC diagnostic pop

QTEST_MAIN(DisguisedPicturesTest)
#include "disguised_pictures_test.moc"
