// Fuzzes the host stand-in's reader of description documents: each input is read as a document,
// then every object it may hold is asked for its name, texts, classifications and parameter
// descriptions, in several languages, and each block handed out is given back.
//
// The reader offers no list of the GUIDs it found, so every quoted text of the input that is short
// enough to be a GUID (attribute values and entity values alike, which is how a document spells a
// GUID) is asked for; texts that name no object must be refused. The promises checked: a refused
// document leaves nothing behind; a found object answers every getter with zero-terminated texts
// and consistent counts; every block is released exactly once, and a second release is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/zeph.h"

namespace {

constexpr size_t kGuidTextMax = 39;     // what the reader compares of a GUID
constexpr size_t kMaxCandidates = 256;  // bounds the work per input
const ZephChar* const kLanguages[] = {nullptr, u"en", u"fr", u"", u"xx-not-there"};

// Keeps the reads of the texts from being optimised away.
volatile size_t sink = 0;

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

// Reads a handed-out text to its end, so that the sanitizers see a missing terminator.
size_t lengthOf(const ZephChar* text) {
    check(text != nullptr);
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

std::vector<std::string> quotedTexts(const char* data, size_t size) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < size && texts.size() < kMaxCandidates; ++i) {
        const char q = data[i];
        if (q != '"' && q != '\'') {
            continue;
        }
        size_t end = i + 1;
        while (end < size && data[end] != q && end - i <= kGuidTextMax + 1) {
            ++end;
        }
        if (end < size && data[end] == q) {
            texts.emplace_back(data + i + 1, end - i - 1);
            i = end;
        }
    }
    return texts;
}

// Asks one GUID everything; true when the reader knows it.
bool askEverything(const char* guid) {
    ZephChar* name = nullptr;
    if (ObjectDescription::getName(guid, &name) != 0) {
        // Unknown to the reader: every getter refuses it alike.
        ZephChar* text = nullptr;
        ZephChar** list = nullptr;
        _ZEPHParameterDescription* params = nullptr;
        unsigned int count = 0;
        check(ObjectDescription::getNickname(guid, &text, nullptr) == 1);
        check(ObjectDescription::getDescription(guid, &text, u"en") == 1);
        check(ObjectDescription::getClassificationList(guid, &list, &count) == 1);
        check(ObjectDescription::getParameterDescriptionList(guid, &params, &count, nullptr) == 1);
        check(text == nullptr && list == nullptr && params == nullptr);
        return false;
    }
    size_t total = lengthOf(name);
    check(ObjectDescription::releaseName(name) == 0);
    check(ObjectDescription::releaseName(name) == 1);

    for (const ZephChar* lang : kLanguages) {
        ZephChar* nickname = nullptr;
        check(ObjectDescription::getNickname(guid, &nickname, lang) == 0);
        total += lengthOf(nickname);
        check(ObjectDescription::releaseNickname(nickname) == 0);

        ZephChar* description = nullptr;
        check(ObjectDescription::getDescription(guid, &description, lang) == 0);
        total += lengthOf(description);
        check(ObjectDescription::releaseDescription(description) == 0);
        check(ObjectDescription::releaseDescription(description) == 1);

        _ZEPHParameterDescription* params = nullptr;
        unsigned int count = 0;
        check(ObjectDescription::getParameterDescriptionList(guid, &params, &count, lang) == 0);
        check(params != nullptr);
        for (unsigned int i = 0; i < count; ++i) {
            const _ZEPHParameterDescription& d = params[i];
            total += lengthOf(d.name) + lengthOf(d.localName) + lengthOf(d.description);
            check((d.enumValues == nullptr) == (d.enumCount == 0));
            for (uint32_t k = 0; k < d.enumCount; ++k) {
                total += lengthOf(d.enumValues[k]);
            }
            if (d.defaultText != nullptr) {
                total += lengthOf(d.defaultText);
            }
        }
        check(ObjectDescription::releaseParameterDescriptionList(params, count) == 0);
        check(ObjectDescription::releaseParameterDescriptionList(params, count) == 1);
    }

    ZephChar** list = nullptr;
    unsigned int count = 0;
    check(ObjectDescription::getClassificationList(guid, &list, &count) == 0);
    check(list != nullptr);
    for (unsigned int i = 0; i < count; ++i) {
        total += lengthOf(list[i]);
    }
    check(ObjectDescription::releaseClassificationList(list, count) == 0);
    check(ObjectDescription::releaseClassificationList(list, count) == 1);

    // Missing outputs are refused, never written through.
    check(ObjectDescription::getName(guid, nullptr) == 1);
    check(ObjectDescription::getClassificationList(guid, nullptr, &count) == 1);
    check(ObjectDescription::getParameterDescriptionList(guid, nullptr, &count, nullptr) == 1);
    sink = total;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const int length = size > size_t(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
    const unsigned int loaded = ObjectDescription::loadDescriptionXml(text, length);
    check(loaded == 0 || loaded == 1);

    size_t known = 0;
    for (const std::string& candidate : quotedTexts(text, size)) {
        known += askEverything(candidate.c_str()) ? 1 : 0;
    }
    // A document that could not be read leaves no object behind.
    check(loaded == 0 || known == 0);
    check(!askEverything(nullptr));

    // Every block was given back; the next input starts from an empty reader.
    ObjectDescription::reset();
    return 0;
}
