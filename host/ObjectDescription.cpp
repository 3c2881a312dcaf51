/*
 * Parses XML description documents into one process-wide store and answers lookups by GUID from
 * it. A load parses into a local vector first and then replaces the stored objects under the
 * store's mutex. Getters copy what they answer into a block keyed by the address they hand out,
 * and the matching release call erases that block, so a handed-out pointer outlives a later load
 * or reset. Validation checks share the store, keyed by GUID and parameter name, and a load leaves
 * them alone. The unsigned results are 0 for success and 1 for refusal.
 */
#include "ObjectDescription.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Utf8.h"

namespace {

// Texts in one language, as the document gives them.
struct LocalText {
    // Empty when the element has no lang attribute; asking for the language u"" then matches it.
    ZephString lang;
    ZephString text;
};

struct ParameterEntry {
    ZephString name;
    int32_t type = ZEPH_TYPE_NONE;
    // Set only for a list whose value element holds an inner value element.
    int32_t elementType = ZEPH_TYPE_NONE;
    std::vector<ZephString> enumValues;
    bool required = false;
    // Tells an empty default text from no default at all, which defaultText alone cannot.
    bool hasDefault = false;
    ZephString defaultText;
    int32_t defaultType = ZEPH_TYPE_NONE;
    std::vector<LocalText> names;
    std::vector<LocalText> descriptions;
};

struct ObjectEntry {
    std::string guid;
    ZephString name;
    std::vector<LocalText> names;
    std::vector<LocalText> descriptions;
    std::vector<ZephString> classifications;
    std::vector<ParameterEntry> parameters;
};

// Blocks handed out by the getters, kept until their release function is called.
struct HandedOut {
    // A deque, because its emplace_back leaves earlier elements in place. The pointers handed out
    // lead into these strings, and a growing vector could move them.
    std::deque<ZephString> strings;
    std::vector<ZephChar*> textList;
    // One array per parameter, in the order of descriptions, whose enumValues point into them.
    std::vector<std::vector<const ZephChar*>> enumLists;
    std::vector<_ZEPHParameterDescription> descriptions;
};

// Orders by GUID first and by parameter name only among equal GUIDs, the strict order std::map
// needs.
struct CheckKey {
    std::string guid;
    ZephString parameter;
    bool operator<(const CheckKey& other) const {
        return guid != other.guid ? guid < other.guid : parameter < other.parameter;
    }
};

// The one mutex guards all three containers. It is not recursive, so no function that locks it may
// call another that does.
struct Store {
    std::mutex mutex;
    std::vector<ObjectEntry> objects;
    // The key is the very address given to the caller, so a release needs nothing but that
    // pointer.
    std::map<const void*, std::unique_ptr<HandedOut>> handedOut;
    std::map<CheckKey, ZephValidationCheck> checks;
};

Store& store() {
    static Store* instance = new Store;  // never destroyed: plug-ins may call in at exit
    return *instance;
}

// Expanded text is bounded so that nested entities cannot blow a document up.
constexpr size_t kMaxTextBytes = 1 << 20;
// References at depths 0 to 15 are followed and one met at depth 16 fails, which also ends the
// recursion of an entity that refers to itself.
constexpr int kMaxEntityDepth = 16;

// Appends the text of a node and its following siblings. Nested elements and comments add nothing.
// On failure out may already hold part of the text, so callers must go by the result.
bool appendText(const xmlNode* node, std::string& out, int depth) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr) {
                out += reinterpret_cast<const char*>(node->content);
            }
        } else if (node->type == XML_ENTITY_REF_NODE) {
            // Only internal entities have content here: external ones are never loaded.
            const xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
            // An undeclared or external entity fails the read instead of silently leaving a gap in
            // the text.
            if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY ||
                depth >= kMaxEntityDepth) {
                return false;
            }
            if (entity->children != nullptr) {
                // The same out is passed down, so the size limit covers the whole expansion and
                // not each entity separately.
                if (!appendText(entity->children, out, depth + 1)) {
                    return false;
                }
            } else if (entity->content != nullptr) {
                out += reinterpret_cast<const char*>(entity->content);
            }
        }
        // Checked after every sibling, nested expansions included, so repeated references stop
        // soon after the limit is passed.
        if (out.size() > kMaxTextBytes) {
            return false;
        }
    }
    return true;
}

// UTF-8 from libxml2 to UTF-16. libxml2 hands on well-formed UTF-8 only; should a byte ever be
// ill-formed it becomes U+FFFD, so no malformed UTF-16 reaches a host.
ZephString toWide(const std::string& text) {
    return platform::toUtf16(text);
}

// Takes only text directly inside the element: "ab<b>c</b>d" gives "abd".
bool elementText(const xmlNode* node, std::string& out) {
    out.clear();
    return appendText(node->children, out, 0);
}

// False both for a missing attribute and for one whose text cannot be expanded. The value goes
// through appendText because it may contain entity references, so a GUID can be spelled as an
// entity.
bool attribute(const xmlNode* node, const char* name, std::string& out) {
    out.clear();
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (std::strcmp(reinterpret_cast<const char*>(attr->name), name) == 0) {
            return appendText(attr->children, out, 0);
        }
    }
    return false;
}

// The node type is tested too, since an entity reference carries the entity's name and could
// otherwise pass for an element.
bool isElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

int32_t typeTag(const std::string& word) {
    static const std::pair<const char*, int32_t> kTags[] = {
        {"boolean", ZEPH_TYPE_BOOLEAN},     {"integer", ZEPH_TYPE_INTEGER},
        {"decimal", ZEPH_TYPE_DECIMAL},     {"string", ZEPH_TYPE_STRING},
        {"reference", ZEPH_TYPE_REFERENCE}, {"enum", ZEPH_TYPE_ENUM},
        {"binary", ZEPH_TYPE_BINARY},       {"list", ZEPH_TYPE_LIST}};
    for (const auto& [name, tag] : kTags) {
        if (word == name) {
            return tag;
        }
    }
    // An unknown or empty word becomes ZEPH_TYPE_NONE and does not fail the load.
    return ZEPH_TYPE_NONE;
}

bool readLocalText(const xmlNode* node, std::vector<LocalText>& into) {
    std::string lang;
    std::string text;
    // The result is ignored because lang is optional; a missing one leaves the string empty.
    attribute(node, "lang", lang);
    if (!elementText(node, text)) {
        return false;
    }
    into.push_back({toWide(lang), toWide(text)});
    return true;
}

// For a list, the outer element gives the type and the inner one the element type: a "list" value
// around an "integer" value yields ZEPH_TYPE_LIST and ZEPH_TYPE_INTEGER.
bool readValueType(const xmlNode* value, ParameterEntry& parameter) {
    std::string word;
    attribute(value, "type", word);
    parameter.type = typeTag(word);
    for (const xmlNode* inner = value->children; inner != nullptr; inner = inner->next) {
        if (isElement(inner, "value") && parameter.type == ZEPH_TYPE_LIST) {
            attribute(inner, "type", word);
            parameter.elementType = typeTag(word);
        } else if (isElement(inner, "enum-value")) {
            // An enum value without a name refuses the document; skipping it would shift the index
            // of the values after it.
            if (!attribute(inner, "name", word)) {
                return false;
            }
            parameter.enumValues.push_back(toWide(word));
        }
    }
    return true;
}

bool readParameter(const xmlNode* node, ParameterEntry& parameter) {
    std::string text;
    if (!attribute(node, "name", text)) {
        return false;
    }
    parameter.name = toWide(text);
    // Exactly "true" counts; a missing attribute, "TRUE" or "1" leaves the parameter optional.
    parameter.required = attribute(node, "required", text) && text == "true";
    bool ok = true;
    for (const xmlNode* child = node->children; ok && child != nullptr; child = child->next) {
        if (isElement(child, "value")) {
            ok = readValueType(child, parameter);
        } else if (isElement(child, "local-name")) {
            ok = readLocalText(child, parameter.names);
        } else if (isElement(child, "local-description")) {
            ok = readLocalText(child, parameter.descriptions);
        } else if (isElement(child, "default")) {
            for (const xmlNode* value = child->children; value != nullptr; value = value->next) {
                if (isElement(value, "value")) {
                    attribute(value, "type", text);
                    // The default's own type is kept beside the parameter's and is not compared
                    // with it here.
                    parameter.defaultType = typeTag(text);
                    ok = elementText(value, text);
                    parameter.defaultText = toWide(text);
                    parameter.hasDefault = ok;
                }
            }
        }
    }
    return ok;
}

// Both the GUID and the name are required. The first child that fails ends the loop, and the
// half-filled entry is left for loadDescriptionXml to drop.
bool readObject(const xmlNode* node, ObjectEntry& object) {
    std::string text;
    if (!attribute(node, "impl-guid", object.guid) || !attribute(node, "name", text)) {
        return false;
    }
    object.name = toWide(text);
    bool ok = true;
    for (const xmlNode* child = node->children; ok && child != nullptr; child = child->next) {
        if (isElement(child, "local-name")) {
            ok = readLocalText(child, object.names);
        } else if (isElement(child, "local-description")) {
            ok = readLocalText(child, object.descriptions);
        } else if (isElement(child, "classification")) {
            ok = attribute(child, "name", text);
            // Pushed even when the name could not be read; ok is then false and the whole result
            // is discarded.
            object.classifications.push_back(toWide(text));
        } else if (isElement(child, "parameter")) {
            object.parameters.emplace_back();
            ok = readParameter(child, object.parameters.back());
        }
    }
    return ok;
}

// A document that is not well formed, or whose root is another element, is refused. A right root
// without objects is accepted and yields none.
bool readDocument(const char* data, int size, std::vector<ObjectEntry>& objects) {
    // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDVALID: libxml2 then neither loads
    // the external subset nor any external entity, and internal entities are expanded by
    // appendText with a bound. XML_PARSE_NONET forbids every network access.
    xmlDoc* doc = xmlReadMemory(data, size, "description.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        return false;
    }
    bool ok = false;
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (root != nullptr && isElement(root, "zeph-description")) {
        ok = true;
        for (const xmlNode* node = root->children; ok && node != nullptr; node = node->next) {
            if (isElement(node, "object")) {
                objects.emplace_back();
                ok = readObject(node, objects.back());
            }
        }
    }
    // Every text was copied into the entries, so nothing points into the tree once it is freed.
    xmlFreeDoc(doc);
    return ok;
}

// The caller must hold the store's mutex for as long as it uses the result, since a load replaces
// the vector it points into. Of two objects with the same GUID the first is found.
const ObjectEntry* findObject(const Store& s, const char* guid) {
    if (guid == nullptr) {
        return nullptr;
    }
    for (const ObjectEntry& object : s.objects) {
        // Compares at most 39 characters, case included. A 40-character query whose first 39 equal
        // a stored 39-character GUID is found, while a stored GUID longer than 39 never matches.
        if (std::strncmp(object.guid.c_str(), guid, 39) == 0 && object.guid.size() <= 39) {
            return &object;
        }
    }
    return nullptr;
}

const ZephString& inLanguage(const std::vector<LocalText>& texts, const ZephChar* lang) {
    // Static, so that the reference returned for an object without texts stays valid.
    static const ZephString kEmpty;
    if (texts.empty()) {
        return kEmpty;
    }
    if (lang != nullptr) {
        for (const LocalText& text : texts) {
            // An exact match: "en" does not find a text marked "en-US".
            if (text.lang == lang) {
                return text.text;
            }
        }
    }
    // Without a language, or with one the object lacks, the document's first text answers: with
    // "en" and "de" present, "fr" gives "en".
    return texts.front().text;
}

// Hands out a copy of one text; the caller gives it back with a release function.
ZephChar* handOutText(Store& s, const ZephString& text) {
    auto block = std::make_unique<HandedOut>();
    ZephChar* result = block->strings.emplace_back(text).data();
    // Moving the unique_ptr into the map leaves the block where it is, so result stays valid. The
    // caller must hold the mutex.
    s.handedOut.emplace(result, std::move(block));
    return result;
}

// All release functions end here. The pointer is only looked up, not read through, so null, an
// unknown address or a second release answers 1.
unsigned int release(const void* pointer) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.handedOut.erase(pointer) == 1 ? 0 : 1;
}

// The member pointer selects names or descriptions, so both getters share the locking, refusal and
// language rules. On refusal the output is left untouched.
unsigned int getLocalText(const char* guid, ZephChar** out, const ZephChar* lang,
                          std::vector<LocalText> ObjectEntry::*texts) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const ObjectEntry* object = findObject(s, guid);
    if (object == nullptr || out == nullptr) {
        return 1;
    }
    *out = handOutText(s, inLanguage(object->*texts, lang));
    return 0;
}

}  // namespace

unsigned int ObjectDescription::loadDescriptionXml(const char* data, int size) {
    std::vector<ObjectEntry> objects;
    // Parsing runs before the lock is taken, so getters on other threads do not wait for it.
    const bool ok = data != nullptr && size > 0 && readDocument(data, size, objects);
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // A failed load also clears what an earlier one stored, so no stale objects answer afterwards.
    s.objects = ok ? std::move(objects) : std::vector<ObjectEntry>{};
    return ok ? 0 : 1;
}

// The name has no language, unlike the nickname and the description.
unsigned int ObjectDescription::getName(const char* guid, ZephChar** name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const ObjectEntry* object = findObject(s, guid);
    if (object == nullptr || name == nullptr) {
        return 1;
    }
    *name = handOutText(s, object->name);
    return 0;
}

unsigned int ObjectDescription::releaseName(ZephChar* name) {
    return release(name);
}

unsigned int ObjectDescription::getNickname(const char* guid, ZephChar** nickname,
                                            const ZephChar* lang) {
    return getLocalText(guid, nickname, lang, &ObjectEntry::names);
}

unsigned int ObjectDescription::releaseNickname(ZephChar* nickname) {
    return release(nickname);
}

unsigned int ObjectDescription::getDescription(const char* guid, ZephChar** description,
                                               const ZephChar* lang) {
    return getLocalText(guid, description, lang, &ObjectEntry::descriptions);
}

unsigned int ObjectDescription::releaseDescription(ZephChar* description) {
    return release(description);
}

unsigned int ObjectDescription::getClassificationList(const char* guid, ZephChar*** list,
                                                      unsigned int* count) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const ObjectEntry* object = findObject(s, guid);
    if (object == nullptr || list == nullptr || count == nullptr) {
        return 1;
    }
    auto block = std::make_unique<HandedOut>();
    for (const ZephString& classification : object->classifications) {
        block->textList.push_back(block->strings.emplace_back(classification).data());
    }
    // It must be added before data() is taken, as growth may move the array. It is not counted:
    // two classifications give three entries and a count of 2.
    block->textList.push_back(nullptr);  // keeps the block's key unique when the list is empty
    *list = block->textList.data();
    *count = static_cast<unsigned int>(object->classifications.size());
    s.handedOut.emplace(*list, std::move(block));
    return 0;
}

// The count is ignored, because the block knows its own sizes.
unsigned int ObjectDescription::releaseClassificationList(ZephChar** list, unsigned int) {
    return release(list);
}

unsigned int ObjectDescription::getParameterDescriptionList(const char* guid,
                                                            _ZEPHParameterDescription** list,
                                                            unsigned int* count,
                                                            const ZephChar* lang) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const ObjectEntry* object = findObject(s, guid);
    if (object == nullptr || list == nullptr || count == nullptr) {
        return 1;
    }
    auto block = std::make_unique<HandedOut>();
    // Sized once before the loop, so each parameter's array has its final place in the block.
    block->enumLists.resize(object->parameters.size());
    for (size_t i = 0; i < object->parameters.size(); ++i) {
        const ParameterEntry& entry = object->parameters[i];
        std::vector<const ZephChar*>& enumValues = block->enumLists[i];
        // All values are added before data() is read below; a later push could move the array and
        // leave enumValues dangling.
        for (const ZephString& value : entry.enumValues) {
            enumValues.push_back(block->strings.emplace_back(value).c_str());
        }
        _ZEPHParameterDescription d{};
        d.name = block->strings.emplace_back(entry.name).c_str();
        d.type = entry.type;
        d.elementType = entry.elementType;
        // Null exactly when enumCount is 0.
        d.enumValues = enumValues.empty() ? nullptr : enumValues.data();
        d.enumCount = static_cast<uint32_t>(enumValues.size());
        d.required = entry.required;
        // Null means no default; a default that is empty still gets a pointer to an empty text.
        d.defaultText =
            entry.hasDefault ? block->strings.emplace_back(entry.defaultText).c_str() : nullptr;
        d.defaultType = entry.defaultType;
        d.localName = block->strings.emplace_back(inLanguage(entry.names, lang)).c_str();
        d.description = block->strings.emplace_back(inLanguage(entry.descriptions, lang)).c_str();
        block->descriptions.push_back(d);
    }
    // Left out of the count, like the extra entry of the classification list.
    block->descriptions.emplace_back();  // keeps the block's key unique when the list is empty
    *list = block->descriptions.data();
    *count = static_cast<unsigned int>(object->parameters.size());
    s.handedOut.emplace(*list, std::move(block));
    return 0;
}

unsigned int ObjectDescription::releaseParameterDescriptionList(_ZEPHParameterDescription* list,
                                                                unsigned int) {
    return release(list);
}

// The GUID need not belong to a loaded object, so checks may be registered before or after a load.
unsigned int ObjectDescription::addValidationCheck(const char* guid,
                                                   const ZephString& parameterName,
                                                   ZephValidationCheck check) {
    if (guid == nullptr || check == nullptr) {
        return 1;
    }
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // The GUID is cut to 39 characters, as in the find and remove functions, so that the same text
    // leads to the same key. A second registration replaces the first.
    s.checks[CheckKey{std::string(guid, strnlen(guid, 39)), parameterName}] = check;
    return 0;
}

unsigned int ObjectDescription::removeValidationCheck(const char* guid,
                                                      const ZephString& parameterName,
                                                      ZephValidationCheck check) {
    if (guid == nullptr || check == nullptr) {
        return 1;
    }
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.checks.find(CheckKey{std::string(guid, strnlen(guid, 39)), parameterName});
    // Only the check currently registered can be removed, so a caller whose check was replaced
    // cannot remove its successor.
    if (it == s.checks.end() || it->second != check) {
        return 1;
    }
    s.checks.erase(it);
    return 0;
}

ZephValidationCheck ObjectDescription::findValidationCheck(const char* guid,
                                                           const ZephString& parameterName) {
    if (guid == nullptr) {
        return nullptr;
    }
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.checks.find(CheckKey{std::string(guid, strnlen(guid, 39)), parameterName});
    // The caller runs the check after the lock is released, so the check may itself call into this
    // class.
    return it != s.checks.end() ? it->second : nullptr;
}

// Handed-out blocks are kept: callers may still read them and must still release them.
void ObjectDescription::reset() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.objects.clear();
    s.checks.clear();
}
