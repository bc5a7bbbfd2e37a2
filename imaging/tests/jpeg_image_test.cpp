// TJPEGImage as a graphic kind: registration, lazy decoding, sizes, sharing, settings.
#include <gtest/gtest.h>

#include <fstream>

#include <jerror.h>

#include "decoder.h"
#include "jpeg_test_util.h"
#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/jpeg.h"
#include "zelvora/imaging/picture.h"

using namespace zelvora;
using namespace zelvora::testing;

TEST(JpegImage, RegisteredForJpegAndJpgAfterTheBuiltInKinds) {
    const auto& rows = FileFormats().Rows();
    // There are at least six format rows, and the JPEG pair must come after at least five of them.
    ASSERT_GE(rows.size(), 6u);
    // Later modules (PNG) register after JPEG: the two JPEG rows are together, after GIF's.
    size_t jpeg = 0;
    while (jpeg < rows.size() && rows[jpeg].Extension != "jpeg") ++jpeg;
    // Both the "jpeg" row and a row after it must exist before rows[jpeg + 1] is read.
    ASSERT_LT(jpeg + 1, rows.size());
    EXPECT_GT(jpeg, 4u);
    EXPECT_EQ(rows[jpeg + 1].Extension, "jpg");
    // Mixed-case extensions are included, so the lookup must ignore case.
    for (const char* ext : {"jpeg", "jpg", "JPG", "Jpeg"}) {
        const TGraphicClass* kind = FindPictureFormat(ext);
        ASSERT_NE(kind, nullptr) << ext;
        EXPECT_STREQ(kind->ClassName, "TJPEGImage");
        EXPECT_STREQ(kind->Create()->ClassName(), "TJPEGImage");
    }
    EXPECT_EQ(rows[jpeg].Description, "JPEG Image File");
    EXPECT_EQ(rows[jpeg + 1].Description, "JPEG Image File");
}

TEST(JpegImage, LoadingReadsTheHeaderOnlyAndDecodesOnFirstNeed) {
    TPicture picture;
    picture.LoadFromFile(JpegFixture("progressive.jpg"));
    auto* image = dynamic_cast<TJPEGImage*>(picture.Graphic());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 67);
    EXPECT_EQ(image->Height(), 45);
    EXPECT_TRUE(image->Progressive());
    EXPECT_FALSE(image->Grayscale());
    EXPECT_FALSE(image->Empty());
    // Asking for width and height must not produce a decoded bitmap.
    EXPECT_EQ(image->Bitmap(), nullptr);  // width and height did not decode
    EXPECT_EQ(image->Palette(), nullptr);

    TBitmap working;
    working.Assign(*image);
    ASSERT_NE(image->Bitmap(), nullptr);
    // The working bitmap shares its image with the one the JPEG keeps, rather than holding a
    // separate copy.
    EXPECT_TRUE(working.SharesImageWith(*image->Bitmap()));
    EXPECT_EQ(working.PixelFormat(), pf24bit);
    EXPECT_EQ(working.Width(), 67);

    // Later requests return the same bitmap.
    TBitmap again;
    // A second request reuses the cached bitmap instead of decoding again.
    image->AssignToBitmap(again);
    EXPECT_TRUE(again.SharesImageWith(working));

    auto grey = LoadJpeg(JpegFixture("grey.jpg"));
    EXPECT_TRUE(grey->Grayscale());
    EXPECT_FALSE(grey->Progressive());
}

TEST(JpegImage, ScaledSizeIsKnownBeforeDecoding) {
    for (TJPEGScale scale : {jsFullSize, jsHalf, jsQuarter, jsEighth}) {
        TJPEGSettings settings;
        settings.Scale = scale;
        auto image = LoadJpeg(JpegFixture("baseline.jpg"), settings);
        int width = image->Width(), height = image->Height();
        EXPECT_EQ(image->Bitmap(), nullptr);
        TBitmap bitmap;
        image->AssignToBitmap(bitmap);
        EXPECT_EQ(bitmap.Width(), width) << int(scale);
        EXPECT_EQ(bitmap.Height(), height) << int(scale);
        // The scaled width rounds up; for example, a quarter (scale 2) gives (67 + 3) >> 2 = 17.
        EXPECT_EQ(width, (67 + (1 << scale) - 1) >> scale);
    }
}

TEST(JpegImage, ZeroByteFileLoadsAndFailsAtConversion) {
    TPicture picture;
    picture.LoadFromFile(JpegFixture("empty.jpg"));
    TGraphic* image = picture.Graphic();
    ASSERT_NE(image, nullptr);
    // An empty file still counts as a non-empty graphic, with width 0, because loading reads
    // nothing yet.
    EXPECT_FALSE(image->Empty());
    EXPECT_EQ(image->Width(), 0);
    TBitmap working;
    try {
        working.Assign(*image);
        FAIL() << "converted";
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(JERR_INPUT_EMPTY));
    }
    // The failure stays a failure on the next attempt, and the target kept its picture.
    EXPECT_THROW(working.Assign(*image), EJPEG);
    EXPECT_EQ(working.Width(), 0);
}

TEST(JpegImage, UnreadableFileKeepsThePreviousPicture) {
    TPicture picture;
    picture.LoadFromFile(JpegFixture("baseline.jpg"));
    TGraphic* before = picture.Graphic();
    EXPECT_THROW(picture.LoadFromFile(JpegFixture("text.jpg")), EInvalidGraphic);
    // The failed load keeps the same graphic object, not just an equal picture.
    EXPECT_EQ(picture.Graphic(), before);
    EXPECT_EQ(picture.Width(), 67);
}

TEST(JpegImage, SizeCannotBeChanged) {
    auto image = LoadJpeg(JpegFixture("baseline.jpg"));
    for (auto set : {&TJPEGImage::SetWidth, &TJPEGImage::SetHeight}) {
        try {
            (image.get()->*set)(10);
            FAIL() << "size changed";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.Message(), "Cannot change the size of a JPEG image");
        }
    }
    EXPECT_EQ(image->Width(), 67);
}

TEST(JpegImage, AssignedImagesShareDataAndDecodedBitmap) {
    auto source = LoadJpeg(JpegFixture("baseline.jpg"));
    TJPEGImage copy;
    copy.Assign(*source);
    // Assigning shares the source's data object, and the copy has no bitmap until it is decoded.
    EXPECT_EQ(copy.Data(), source->Data());
    EXPECT_EQ(copy.Bitmap(), nullptr);

    TBitmap decoded;
    source->AssignToBitmap(decoded);
    TJPEGImage second;
    second.Assign(*source);
    // Once the source has decoded, a later copy with the same settings takes the same bitmap.
    ASSERT_NE(second.Bitmap(), nullptr);
    EXPECT_TRUE(second.Bitmap()->SharesImageWith(decoded));

    // An image that decodes differently decodes for itself.
    TJPEGImage eightBit;
    TJPEGSettings settings;
    settings.PixelFormat = jf8Bit;
    eightBit.SetSettings(settings);
    eightBit.Assign(*source);
    // Settings that differ from the source's mean the shared bitmap is not taken.
    EXPECT_EQ(eightBit.Bitmap(), nullptr);
    TBitmap bitmap;
    eightBit.AssignToBitmap(bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);

    // Not a bitmap: the conversion error.
    TPicture picture;
    picture.LoadFromFile(JpegFixture("empty.jpg"));
    try {
        // This JPEG-to-JPEG assignment must not throw, so the catch below can only come from
        // assigning the plain TBitmap.
        picture.Graphic()->Assign(*source);  // a TJPEGImage from a TJPEGImage works
        TBitmap plain;
        source->Assign(plain);
        FAIL() << "assigned a bitmap to a JPEG image";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TBitmap to a TJPEGImage");
    }
}

TEST(JpegImage, SettingsComeFromTheDefaultsAndChangingThemDecodesAgain) {
    TJPEGSettings saved = JpegReaderDefaults;
    EXPECT_EQ(saved, TJPEGSettings());
    EXPECT_EQ(saved.CompressionQuality, 90);
    EXPECT_TRUE(saved.Smoothing);
    EXPECT_EQ(saved.PixelFormat, jf24Bit);
    // The image is constructed while the default is 8-bit and the defaults are restored straight
    // after, so the image keeps a copy taken at construction.
    JpegReaderDefaults.PixelFormat = jf8Bit;
    TJPEGImage image;
    JpegReaderDefaults = saved;
    EXPECT_EQ(image.Settings().PixelFormat, jf8Bit);

    image.LoadFromFile(JpegFixture("baseline.jpg"));
    TBitmap bitmap;
    image.AssignToBitmap(bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    ASSERT_NE(image.Palette(), nullptr);

    TJPEGSettings settings = image.Settings();
    // Quality affects only writing, so changing it keeps the decoded bitmap, whereas changing the
    // pixel format drops it.
    settings.CompressionQuality = 50;  // writing only: the decoded bitmap stays
    image.SetSettings(settings);
    EXPECT_NE(image.Bitmap(), nullptr);
    settings.PixelFormat = jf24Bit;
    image.SetSettings(settings);
    EXPECT_EQ(image.Bitmap(), nullptr);
    image.AssignToBitmap(bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
}

TEST(JpegImage, DecodingReportsProgressAndAListenerMayStopIt) {
    auto image = LoadJpeg(JpegFixture("progressive.jpg"));
    std::vector<TProgressStage> stages;
    // Every report's rectangle spans the full 67-pixel width, and the ending report must give 100
    // percent.
    image->OnProgress = [&](TGraphic&, TProgressStage stage, int percent, bool, const TRect& rect, const std::string&) {
        stages.push_back(stage);
        EXPECT_EQ(rect.Width(), 67);
        if (stage == TProgressStage::psEnding) {
            EXPECT_EQ(percent, 100);
        }
    };
    TBitmap bitmap;
    image->AssignToBitmap(bitmap);
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), TProgressStage::psStarting);
    EXPECT_EQ(stages.back(), TProgressStage::psEnding);

    // A listener's exception while libjpeg is working (reports as often as the percentage
    // changes here) leaves the library cleanly and reaches the caller; the image stays usable.
    struct Stop {};
    auto interval = jpeg::ProgressInterval;
    // An empty interval makes every percentage change get reported, so enough psRunning calls
    // happen to stop at the third; the old value is put back after the loop.
    jpeg::ProgressInterval = {};
    for (TProgressStage stopAt : {TProgressStage::psStarting, TProgressStage::psRunning}) {
        TJPEGSettings display;
        display.ProgressiveDisplay = true;
        auto stopped = LoadJpeg(JpegFixture("progressive.jpg"), display);
        int running = 0;
        stopped->OnProgress = [&](TGraphic&, TProgressStage stage, int, bool, const TRect&, const std::string&) {
            running += stage == TProgressStage::psRunning;
            // The first pass throws at psStarting; the second lets two running reports through and
            // throws at the third.
            if (stage == stopAt && (stage != TProgressStage::psRunning || running == 3)) throw Stop();
        };
        EXPECT_THROW(stopped->AssignToBitmap(bitmap), Stop);
        // An interrupted decode leaves no bitmap behind, and after the listener is removed a clean
        // decode succeeds.
        EXPECT_EQ(stopped->Bitmap(), nullptr);
        stopped->OnProgress = nullptr;
        stopped->AssignToBitmap(bitmap);
        EXPECT_EQ(bitmap.Width(), 67);
    }
    jpeg::ProgressInterval = interval;
}

TEST(JpegImage, DrawsStretched) {
    auto image = LoadJpeg(JpegFixture("pixel.jpg"));
    TBitmap target;
    target.SetSize(4, 4);
    // The destination rectangle covers only pixels 1 and 2 on each axis, so pixels (0, 0) and (3,
    // 3) outside it must stay white.
    target.Canvas().StretchDraw(TRect{1, 1, 3, 3}, *image);
    TBitmap decoded;
    image->AssignToBitmap(decoded);
    EXPECT_EQ(target.Pixel(0, 0), clWhite);
    // Both corners inside the rectangle equal the decoded pixel at (0, 0), so the image is
    // stretched over the two-pixel area.
    EXPECT_EQ(target.Pixel(1, 1), decoded.Pixel(0, 0));
    EXPECT_EQ(target.Pixel(2, 2), decoded.Pixel(0, 0));
    EXPECT_EQ(target.Pixel(3, 3), clWhite);
}
