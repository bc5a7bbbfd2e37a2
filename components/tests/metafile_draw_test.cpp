// Metafile drawing against the reference converters' renderings (libwmf's wmf2svg and
// libemf2svg's emf2svg-conv, rasterised by rsvg-convert; data/metafile/make_metafiles.sh) on
// files made by Inkscape, gnuplot and fig2dev.
//
// Tolerance: both sides anti-alias and lay out text with their own fonts, so the pictures are
// compared after shrinking both by 4 on each side (averaging 16 pixels into one). A shrunk pixel
// differs when one of its channels is off by more than 64; at most 6 % of them may differ. A
// shape that is missing, misplaced by a few pixels or of another colour breaks that at once.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdio>

#include "qt_test_support.h"
#include "zelvora/imaging/metafile.h"
#include "zelvora/picture/draw.h"

using namespace zelvora;

namespace {

const std::string kData = std::string(ZELVORA_SOURCE_DIR) + "/components/tests/data/metafile/";

double DifferingShare(const QImage& ours, const QImage& reference) {
    const QSize small(reference.width() / 4, reference.height() / 4);
    QImage a = ours.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    QImage b = reference.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 || std::abs(qBlue(p) - qBlue(q)) > 64)
                ++differing;
        }
    return double(differing) / (small.width() * small.height());
}

}  // namespace

struct Case {
    const char* file;
    const char* reference;  // the reference rendering compared with
};

class MetafileDrawing : public ::testing::TestWithParam<Case> {};

TEST_P(MetafileDrawing, LooksLikeTheReferenceRendering) {
    zelvora::testing::App();  // fonts
    const std::string name = GetParam().file;
    TMetafile metafile;
    metafile.LoadFromFile(kData + name);
    QImage reference(QString::fromStdString(kData + GetParam().reference));
    ASSERT_FALSE(reference.isNull());
    QImage ours(reference.size(), QImage::Format_RGB32);
    ours.fill(Qt::white);
    {
        QPainter painter(&ours);
        DrawGraphic(painter, ours.rect(), metafile);
    }
    ours.save(QString(ZELVORA_BINARY_DIR) + "/" + QString::fromStdString(name) + ".ours.png");
    const double share = DifferingShare(ours, reference);
    std::printf("%s: %.2f %% of the shrunk pixels differ from %s\n", name.c_str(), share * 100, GetParam().reference);
    EXPECT_LE(share, 0.06) << name << ": " << share * 100 << " % of the shrunk pixels differ (ours in "
                           << ZELVORA_BINARY_DIR << "/" << name << ".ours.png)";
}

INSTANTIATE_TEST_SUITE_P(RealFiles, MetafileDrawing,
                         ::testing::Values(
                             // libwmf draws this file wrongly (fills washed out, open paths filled
                             // black, text cut: 36 % of the shrunk pixels differ from the scene), so
                             // the Windows metafile is held against libemf2svg's rendering of the
                             // same scene's enhanced metafile.
                             Case{"scene_inkscape.wmf", "scene_inkscape.emf.ref.png"},
                             Case{"scene_inkscape.emf", "scene_inkscape.emf.ref.png"},
                             Case{"plot_gnuplot.emf", "plot_gnuplot.emf.ref.png"},
                             Case{"shapes_fig2dev.emf", "shapes_fig2dev.emf.ref.png"}));
