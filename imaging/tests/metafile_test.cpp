/*
 * Loads metafile fixtures through TPicture and checks that each becomes a TMetafile with the
 * expected kind and millimetre size, yet refuses conversion to a working bitmap; malformed files
 * must raise the expected message.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "zelvora/imaging/metafile.h"
#include "zelvora/imaging/picture.h"

using namespace zelvora;
using namespace zelvora::test;

TEST(Metafile, LoadsButNeverBecomesABitmap) {
    struct Case {
        const char* file;
        bool enhanced;
        int mmWidth, mmHeight;
    } cases[] = {
        {"metafile/placeable.wmf", false, 2540, 1270},
        {"metafile/enhanced.emf", true, 5080, 2540},
        {"metafile/enhanced-named.wmf", true, 5080, 2540},  // the content decides
    };
    for (const auto& c : cases) {
        TPicture picture;
        picture.LoadFromFile(Fixture(c.file));
        // The picture picks the graphic kind; ASSERT ends the test on a null cast, since the
        // checks below dereference the pointer.
        auto* metafile = dynamic_cast<TMetafile*>(picture.Graphic());
        ASSERT_NE(metafile, nullptr) << c.file;
        EXPECT_EQ(metafile->Enhanced(), c.enhanced) << c.file;
        EXPECT_EQ(metafile->MMWidth(), c.mmWidth) << c.file;
        EXPECT_EQ(metafile->MMHeight(), c.mmHeight) << c.file;
        TBitmap working;
        // Even a correctly loaded metafile must refuse conversion, with the assign error naming
        // both classes.
        ExpectError<EConvertError>([&] { ConvertToWorkingBitmap(*metafile, working); },
                                   "Cannot assign a TMetafile to a TBitmap", c.file);
    }
}

TEST(Metafile, MalformedMetafiles) {
    struct Case {
        const char* file;
        std::string message;
    } cases[] = {
        {"metafile/bad-checksum.wmf", "Metafile is not valid"},
        {"metafile/no-key.wmf", "Metafile is not valid"},
        {"metafile/short.emf", "Stream read error"},
    };
    for (const auto& c : cases) {
        // A fresh TMetafile for each case, so one failed load cannot affect the next.
        TMetafile m;
        ExpectError<Exception>([&] { m.LoadFromFile(Fixture(c.file)); }, c.message, c.file);
    }
}
