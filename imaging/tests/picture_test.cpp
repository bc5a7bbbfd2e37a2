/*
 * Tests the picture-format registry and TPicture loading: the order and contents of the built-in
 * rows, extension lookup without regard to case, how an extension is cut from a file name, that a
 * later registration is the one found, that a failed load keeps the earlier graphic and fires no
 * change event, and the clipboard format table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "zelvora/imaging/metafile.h"
#include "zelvora/imaging/picture.h"

using namespace zelvora;
using namespace zelvora::test;

TEST(PictureFormats, BuiltInRowsComeFirstInOrder) {
    const auto& rows = FileFormats().Rows();
    // ASSERT rather than EXPECT, because the loop below indexes the first four rows.
    ASSERT_GE(rows.size(), 4u);
    const char* expected[][3] = {{"wmf", "Metafiles", "TMetafile"},
                                 {"emf", "Enhanced Metafiles", "TMetafile"},
                                 {"ico", "Icons", "TIcon"},
                                 {"bmp", "Bitmaps", "TBitmap"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].Extension, expected[i][0]);
        EXPECT_EQ(rows[i].Description, expected[i][1]);
        EXPECT_STREQ(rows[i].GraphicClass.ClassName, expected[i][2]);
        EXPECT_EQ(rows[i].DescriptionResource, 0);
    }
    // Lookup ignores case, so both spellings must give the same class pointer.
    EXPECT_EQ(FindPictureFormat("BMP"), FindPictureFormat("bmp"));
    // An unregistered extension gives nullptr rather than raising.
    EXPECT_EQ(FindPictureFormat("webp"), nullptr);
}

TEST(PictureFormats, ExtensionOfAFileName) {
    struct Case {
        const char* name;
        const char* extension;
    } cases[] = {
        {"logo.gif", "gif"},        {"/a/b/logo.tar.gif", "gif"}, {"noext", ""},
        {"/tmp/dir.2/file", ""},    {"C:\\dir.2\\file", ""},      {"C:x", ""},
        {"LOGO.JPG", "JPG"},        {"trailing.", ""},
    };
    // Only the last dot of the final path component counts, with either slash or backslash as
    // separator and after a drive colon; a trailing dot gives an empty extension, and the case is
    // kept as written.
    for (const auto& c : cases) EXPECT_EQ(ExtractPictureExtension(c.name), c.extension) << c.name;
}

TEST(PictureFormats, LaterRegistrationWins) {
    RegisterPictureFormat("WMF", "Again", GraphicClassOf<TMetafile>("TMetafile"));
    const auto& rows = FileFormats().Rows();
    EXPECT_EQ(rows.back().Extension, "wmf");  // stored lower-cased
    // The new row is appended to the same table, and lookup returns it, so it shadows the built-in
    // wmf row.
    EXPECT_EQ(FindPictureFormat("wmf"), &rows.back().GraphicClass);
}

TEST(Picture, LoadingFailuresKeepThePreviousGraphic) {
    TempDir dir;
    std::filesystem::copy_file(Fixture("bmp/pal4.bmp"), dir / "UPPER.BMP");
    WriteFile(dir / "photo.webp", {1, 2, 3});
    WriteFile(dir / "photo.png", {1, 2, 3});
    WriteFile(dir / "noext", {1, 2, 3});
    WriteFile(dir / "bad.bmp", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    TPicture picture;
    int changes = 0;
    // Counts OnChange calls: the successful load must fire exactly once and every failure below
    // none.
    picture.OnChange = [&](TGraphic&) { ++changes; };
    // An upper-case .BMP still finds the bitmap reader, because extension lookup ignores case.
    picture.LoadFromFile(dir / "UPPER.BMP");
    EXPECT_EQ(changes, 1);
    TGraphic* loaded = picture.Graphic();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(picture.Width(), 37);

    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {dir / "photo.webp", "Unknown picture file extension (.webp)"},
        {dir / "photo.png", "PNG error: Not a PNG file"},
        {dir / "noext", "Unknown picture file extension (.)"},
        {dir / "missing.bmp", "Cannot open file " + (dir / "missing.bmp")},
        {dir / "bad.bmp", "Bitmap image is not valid"},
    };
    // The extension chooses the reader: bad.bmp holds GIF bytes yet fails as a bitmap, photo.png
    // fails inside the PNG reader, and a name with no extension reports "(.)".
    for (const auto& c : cases) {
        ExpectError<Exception>([&] { picture.LoadFromFile(c.file); }, c.message, c.file);
        // The same pointer afterwards shows that a failed load never replaces the current graphic.
        EXPECT_EQ(picture.Graphic(), loaded) << c.file;
    }
    EXPECT_EQ(changes, 1);
}

TEST(Picture, ClipboardFormatsAsData) {
    const auto& formats = ClipboardFormats();
    ASSERT_GE(formats.size(), 3u);
    // The built-in clipboard rows come in fixed order: metafile picture, enhanced metafile, then
    // bitmap.
    EXPECT_EQ(formats[0].Format, CF_METAFILEPICT);
    EXPECT_EQ(formats[1].Format, CF_ENHMETAFILE);
    EXPECT_EQ(formats[2].Format, CF_BITMAP);
    EXPECT_STREQ(formats[2].GraphicClass.ClassName, "TBitmap");
    unsigned gif = RegisterClipboardFormatName("Some Format");
    // Named formats are numbered from 0xC000 up, and a repeated name must not get a second number.
    EXPECT_GE(gif, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatName("Some Format"), gif);
}
