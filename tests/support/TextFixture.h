// Test support for the text node: a fonts folder of the test's own (XDG_DATA_HOME points at a
// fresh temporary folder, so no font that happens to be installed for the user is ever found),
// copies of the fonts the project installs (fonts-dejavu-core), and picture helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/VOText.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNodes.h"

namespace movfx::test {

inline const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
// The fonts of fonts-dejavu-core used here. Serif has no Hebrew letters, Sans has; Mono has no
// kerning.
inline const char* const kSans = "DejaVuSans.ttf";
inline const char* const kSerif = "DejaVuSerif.ttf";
inline const char* const kMono = "DejaVuSansMono.ttf";
// A letter that DejaVu Sans has and DejaVu Serif lacks: HEBREW LETTER ALEF.
inline const std::u16string kAlef = u"\u05D0";

// ASCII and UTF-8 test paths as wide strings (the paths made here are UTF-8).
inline std::u16string widen(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        }
        for (size_t k = 1; k <= extra; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// UTF-8 names as paths and back (a narrow path is in the ANSI code page on Windows).
inline std::filesystem::path utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Every text test runs with its own empty fonts folder. On Windows the node's fonts folder is
// the system's (a copy of DejaVu Sans as ARIAL.TTF in Wine's prefix): the cases that fill or
// empty the fonts folder are Linux-only there.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* font : {kSans, kSerif, kMono}) {
            ASSERT_TRUE(std::filesystem::is_regular_file(kDejaVu / font))
                << "fonts-dejavu-core is missing " << font;
        }
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        std::filesystem::create_directory(fontsDir());
        setVariable("XDG_DATA_HOME", root_.string());
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path fontsDir() const { return root_ / "fonts"; }
    std::u16string fontsFolder() const { return widen(fontsDir().string()); }

    // Copies an installed DejaVu font to `relative` under the test's root; returns the root,
    // "/" and `relative` as a wide path (on Windows too). A narrow name is UTF-8.
    std::u16string copyFont(const char* font, const std::filesystem::path& relative) const {
        const std::string target = utf8Of(root_) + "/" + utf8Of(relative.generic_u8string());
        std::filesystem::create_directories(utf8Path(target).parent_path());
        std::filesystem::copy_file(kDejaVu / font, utf8Path(target),
                                   std::filesystem::copy_options::overwrite_existing);
        return widen(target);
    }
    std::u16string copyFont(const char* font, const std::string& relative) const {
        return copyFont(font, utf8Path(relative));
    }
    std::u16string copyFont(const char* font, const char* relative) const {
        return copyFont(font, utf8Path(relative));
    }
    // Puts a copy of an installed font into the fonts folder under `name`.
    std::u16string installFallback(const char* font, const std::string& name) const {
        return copyFont(font, "fonts/" + name);
    }

private:
    SavedVariable savedDataHome_{"XDG_DATA_HOME"};
    SavedVariable savedHome_{"HOME"};
    TempDir dir_{"movfx-text"};
    std::filesystem::path root_;
};

// Adds a text node with the usual parameters: left-aligned, no truncation.
inline VOText& addTextNode(TestGraph& graph, const std::u16string& text,
                           const std::u16string& fontPath, int32_t size = 32, int32_t width = 400,
                           int32_t height = 64) {
    static int counter = 0;
    VOText& node = graph.add<VOText>(u"text" + widen(std::to_string(++counter)));
    setString(node, u"text", text);
    if (!fontPath.empty()) {
        setString(node, u"font-path", fontPath);
    }
    setInteger(node, u"font-size", size);
    setInteger(node, u"width", width);
    setInteger(node, u"height", height);
    setEnum(node, u"align", 0);
    return node;
}

// A text node's picture, built on the first request.
inline const VOTextPicture& pictureOf(VOText& node) {
    Picture* picture = node.getPicture(0.0, nullptr);
    EXPECT_NE(picture, nullptr);
    return *static_cast<const VOTextPicture*>(picture);
}

// The alpha of every pixel of a width × height area, row by row.
inline std::vector<uint8_t> alphas(const Picture& picture, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    out.reserve(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t a = 0;
            picture.getPixel(x, y, nullptr, nullptr, nullptr, &a);
            out.push_back(a);
        }
    }
    return out;
}

inline uint8_t alphaAt(const Picture& picture, uint32_t x, uint32_t y) {
    uint8_t a = 0;
    picture.getPixel(x, y, nullptr, nullptr, nullptr, &a);
    return a;
}

inline bool hasInk(const std::vector<uint8_t>& alpha) {
    for (const uint8_t a : alpha) {
        if (a != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace movfx::test
