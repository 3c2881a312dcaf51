// Opening a font face through platform::openFontFace: the same glyphs as FreeType opening the
// file by its name, only regular files, and the file closed with the face.
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FontFace.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFixture.h"

namespace movfx::test {
namespace {

// Each test works with a FreeType library of its own. FT_Done_FreeType also releases faces that
// are still open, so a test that stops at a fatal assertion between opening and closing a face
// leaves none behind.
class FontFaceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
    void TearDown() override { FT_Done_FreeType(library_); }

    FT_Library library_ = nullptr;
};

// Rendered glyph images and their metrics, for comparing two faces.
std::vector<long> rendered(FT_Face face, const std::u32string& text) {
    std::vector<long> out;
    // A width of 0 takes the height, so both faces are scaled to 37 by 37 pixels. The bitmaps can
    // only be compared at equal sizes.
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, 37), 0);
    for (char32_t c : text) {
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
        const FT_GlyphSlot g = face->glyph;
        // The glyph slot belongs to the face and the next FT_Load_Char overwrites it, so the
        // metrics and pixels are copied out character by character.
        out.insert(out.end(),
                   {static_cast<long>(c), g->advance.x, g->bitmap_left, g->bitmap_top,
                    static_cast<long>(g->bitmap.width), static_cast<long>(g->bitmap.rows)});
        for (unsigned int row = 0; row < g->bitmap.rows; ++row) {
            // Rows lie pitch bytes apart, which can be more than the width. Only width bytes are
            // taken from each, so padding never enters the comparison.
            const unsigned char* p = g->bitmap.buffer + row * g->bitmap.pitch;
            out.insert(out.end(), p, p + g->bitmap.width);
        }
    }
    return out;
}

TEST_F(FontFaceTest, GivesTheGlyphsFreeTypeGivesForTheNamedFile) {
    for (const char* font : {kSans, kSerif, kMono}) {
        SCOPED_TRACE(font);
        const std::filesystem::path file = kDejaVu / font;
        FT_Face ours = nullptr;
        FT_Face named = nullptr;
        ASSERT_EQ(platform::openFontFace(library_, file.u16string(), 0, &ours), 0);
        ASSERT_EQ(FT_New_Face(library_, file.string().c_str(), 0, &named), 0);
        EXPECT_EQ(ours->num_glyphs, named->num_glyphs);
        // A character the font lacks loads glyph 0 without an error, so it too has to come out the
        // same from both faces.
        const std::u32string text = U"Hamburgefonstiv Ag 0123 \u00e9\u20ac\u05e9";
        const std::vector<long> a = rendered(ours, text);
        // Two empty results would compare equal, so the comparison below proves something only
        // when there is output.
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, rendered(named, text));
        FT_Done_Face(ours);
        FT_Done_Face(named);
    }
}

TEST_F(FontFaceTest, OpensOnlyFontsInRegularFiles) {
    TempDir folder("movfx-font");
    const std::filesystem::path text = folder.path() / "not-a-font.ttf";
    std::ofstream(text) << "not a font";
    std::vector<std::filesystem::path> refused = {folder.path(), folder.path() / "missing.ttf",
                                                  text};
#if !defined(_WIN32)
    // A pipe without a writer: opening it by name, without O_NONBLOCK, would wait for ever.
    const std::filesystem::path pipe = folder.path() / "pipe.ttf";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    refused.push_back(pipe);
#endif
    for (const std::filesystem::path& path : refused) {
        SCOPED_TRACE(path.string());
        FT_Face face = nullptr;
        EXPECT_NE(platform::openFontFace(library_, path.u16string(), 0, &face), 0);
        EXPECT_EQ(face, nullptr);
    }
}

#if defined(__linux__)
size_t openDescriptors() {
    // The iterator holds a descriptor on the folder while it lists it, and that one is counted
    // too. With 3 files open the result is 4; the surplus is the same in each call and cancels out
    // when two results are compared.
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// The descriptor is closed with the face, and when the file holds no font.
TEST_F(FontFaceTest, ClosesTheFileWithTheFaceAndOnFailure) {
    TempDir folder("movfx-font");
    const std::filesystem::path text = folder.path() / "not-a-font.ttf";
    std::ofstream(text) << "not a font";
    // The stream that wrote the file was a temporary, closed at the end of its statement, so it is
    // not in this count.
    const size_t before = openDescriptors();
    // One descriptor lost per round by the failing call would break the before + 1 check in the
    // second round, and the count after the loop catches a loss in the last round.
    for (int i = 0; i < 20; ++i) {
        FT_Face face = nullptr;
        ASSERT_EQ(platform::openFontFace(library_, (kDejaVu / kSans).u16string(), 0, &face), 0);
        EXPECT_EQ(openDescriptors(), before + 1);
        FT_Done_Face(face);
        EXPECT_NE(platform::openFontFace(library_, text.u16string(), 0, &face), 0);
    }
    EXPECT_EQ(openDescriptors(), before);
}
#endif

}  // namespace
}  // namespace movfx::test
