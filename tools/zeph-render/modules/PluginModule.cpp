/*
 * Opens a plug-in library, finds its three exports, initialises it and reads its node types into a
 * catalogue. Each request to the module carries a size, a GUID and a record for the module to fill
 * in. Texts and lists the module hands out are copied and then given back through the matching
 * release function. A failing plugin-info interface refuses the whole module, while a type that
 * cannot be read only puts its GUID among the unusable ones.
 */
#include "tools/zeph-render/modules/PluginModule.h"

#include <cstring>
#include <set>
#include <vector>

#include "advice/AdviceRequest.h"
#include "host/ZephPluginRecords.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"

namespace zephrender {
namespace {

constexpr char16_t kLanguage[] = u"en";
// A module that reports more implementations than this is not believed.
constexpr uint32_t kMaxImplementations = 4096;

// Cuts a GUID that is too long to one byte less than the field, so the zeroed last byte always
// ends the text.
void copyGuid(char (&field)[kGuidTextBytes], const char* guid) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, guid, strnlen(guid, sizeof field - 1));
}

// Stops at the field's size, since a module may fill every byte and leave no terminator.
std::string guidText(const char* field) {
    return std::string(field, strnlen(field, kGuidTextBytes));
}

// describe() calls the getters and releases without testing them, so a table with a null slot must
// be turned away first; create and destroy are required too, though nothing here calls them.
bool complete(const ZephTypeEntryPoints& t) {
    return t.getName && t.releaseName && t.getNickname && t.releaseNickname && t.getDescription &&
           t.releaseDescription && t.getClassificationList && t.releaseClassificationList &&
           t.getParameterDescriptionList && t.releaseParameterDescriptionList && t.create &&
           t.destroy;
}

template <class Get, class Release>
std::string takeText(Get get, Release release) {
    ZephChar* text = nullptr;
    // A failed or null answer becomes an empty text and nothing is released, so a type without a
    // nickname or description still counts as readable.
    if (get(&text) != 0 || text == nullptr) {
        return {};
    }
    std::string copy = platform::toUtf8(text);
    release(text);
    return copy;
}

// Reads one type through its table: the node class name, texts and parameter descriptions.
bool describe(const ZephTypeEntryPoints& table, TypeInfo& type) {
    ZephChar* name = nullptr;
    if (table.getName(&name) != 0 || name == nullptr) {
        return false;
    }
    type.name = platform::toUtf8(name);
    // Released before the test for emptiness, so that an empty name is given back to the module as
    // well.
    table.releaseName(name);
    if (type.name.empty()) {
        return false;
    }
    type.nickname = takeText([&](ZephChar** out) { return table.getNickname(out, kLanguage); },
                             table.releaseNickname);
    type.description =
        takeText([&](ZephChar** out) { return table.getDescription(out, kLanguage); },
                 table.releaseDescription);

    ZephChar** classifications = nullptr;
    unsigned int count = 0;
    // A failure here, or in the parameter list below, leaves that list empty and does not reject
    // the type.
    if (table.getClassificationList(&classifications, &count) == 0 && classifications != nullptr) {
        for (unsigned int i = 0; i < count; ++i) {
            type.classifications.push_back(platform::toUtf8(classifications[i]));
        }
        table.releaseClassificationList(classifications, count);
    }

    _ZEPHParameterDescription* params = nullptr;
    count = 0;
    if (table.getParameterDescriptionList(&params, &count, kLanguage) == 0 && params != nullptr) {
        for (unsigned int i = 0; i < count; ++i) {
            const _ZEPHParameterDescription& d = params[i];
            // A parameter without a name could not be looked up, so it is left out while the rest
            // are kept.
            if (d.name == nullptr) {
                continue;
            }
            ParamInfo param;
            param.name = d.name;
            param.utf8Name = platform::toUtf8(d.name);
            param.type = d.type;
            param.elementType = d.elementType;
            for (uint32_t k = 0; d.enumValues != nullptr && k < d.enumCount; ++k) {
                param.enumValues.push_back(platform::toUtf8(d.enumValues[k]));
            }
            param.required = d.required;
            // Taken from the pointer and not from the text, so a default that is an empty string
            // still counts as a default.
            param.hasDefault = d.defaultText != nullptr;
            param.defaultText = platform::toUtf8(d.defaultText);
            param.defaultType = d.defaultType;
            param.localName = platform::toUtf8(d.localName);
            param.description = platform::toUtf8(d.description);
            type.params.push_back(std::move(param));
        }
        table.releaseParameterDescriptionList(params, count);
    }
    // Copied by value, because the caller's table is a local that ends with its loop pass.
    type.table = table;
    return true;
}

}  // namespace

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error) {
    std::unique_ptr<PluginModule> module(new PluginModule);
    module->path_ = path;
    // Asked before loadModule, because loading a library can already run code in it. An empty path
    // skips the question and goes on to loadModule with an empty reason.
    std::string reason = path.empty() ? std::string() : platform::unsafeModuleReason(path, &quote);
    if (!reason.empty()) {
        error = "refusing to load the plug-in module " + quote(path) + ": " + reason;
        return nullptr;
    }
    module->handle_ = platform::loadModule(path, reason);
    if (module->handle_ == nullptr) {
        error = "cannot load the plug-in module " + quote(path) + ": " + reason;
        return nullptr;
    }
    module->initialize_ =
        reinterpret_cast<int (*)()>(platform::moduleFunction(module->handle_, "YPI_Initialize"));
    module->getEntryPoints_ = reinterpret_cast<int (*)(ZephEntryPointRequest*)>(
        platform::moduleFunction(module->handle_, "YPI_GetEntryPoints"));
    module->shutdown_ =
        reinterpret_cast<int (*)()>(platform::moduleFunction(module->handle_, "YPI_Shutdown"));
    // Returning here destroys the module object, whose destructor calls shutdown_ whenever it is
    // set; the pointer is therefore cleared on this path, where initialize_ has not run.
    if (!module->initialize_ || !module->getEntryPoints_ || !module->shutdown_) {
        error = quote(path) +
                " is not a plug-in module: it lacks YPI_Initialize, YPI_GetEntryPoints or "
                "YPI_Shutdown";
        module->shutdown_ = nullptr;  // nothing to shut down
        return nullptr;
    }
    module->initialize_();
    // Must come before discover(), which copies advisor_ into each type it reads.
    module->advisor_ = movfx::advice::askAdvisor(module->getEntryPoints_);
    if (!module->discover(error)) {
        return nullptr;
    }
    return module;
}

PluginModule::~PluginModule() {
    // Null when the library was not loaded or lacked an export. A module that was initialised but
    // failed in discover() is shut down here too.
    if (shutdown_ != nullptr) {
        shutdown_();
    }
    // The module stays loaded until the process ends: the host library keeps the checks it
    // registered, and unloading buys nothing at exit.
}

bool PluginModule::discover(std::string& error) {
    // The records start zeroed, so an operation the module does not fill in reads as null in the
    // test below.
    ZephPluginInfoOperations ops{};
    ops.size = kPluginInfoOperationsSize;
    ZephEntryPointRequest request{};
    request.size = kEntryPointRequestSize;
    copyGuid(request.guid, kZephPluginInfoInterface);
    request.record = &ops;
    if (getEntryPoints_(&request) != 0 || !ops.getPluginInfo || !ops.getImplementationCount ||
        !ops.getImplementationList) {
        error = quote(path_) + " does not answer the plugin-info interface";
        return false;
    }

    ZephPluginIdentity identity{};
    identity.size = kPluginIdentitySize;
    // The identity is optional: without it the GUID stays empty and the version 0, and the module
    // still loads.
    if (ops.getPluginInfo(&identity) == 0) {
        pluginGuid_ = guidText(identity.guid);
        version_ = identity.version;
    }

    ZephImplementationCount count{};
    count.size = kImplementationCountSize;
    copyGuid(count.guid, kZephVideoObjectInterface);
    // The limit is tested before the count sizes the buffer, so a wild count cannot ask for a huge
    // allocation.
    if (ops.getImplementationCount(&count) != 0 || count.count > kMaxImplementations) {
        error = quote(path_) + " does not report its video-object implementations";
        return false;
    }
    // One fixed-size slot for each GUID, the one at index i starting at i * kGuidTextBytes; the
    // extra byte keeps the buffer from being empty when the count is 0.
    std::vector<char> buffer(size_t{count.count} * kGuidTextBytes + 1, '\0');
    ZephImplementationList list{};
    list.size = kImplementationListSize;
    copyGuid(list.guid, kZephVideoObjectInterface);
    list.capacity = count.count;
    list.buffer = buffer.data();
    if (count.count > 0 && ops.getImplementationList(&list) != 0) {
        error = quote(path_) + " does not list its video-object implementations";
        return false;
    }

    std::set<std::string> seen;  // the same GUID may stand twice in the list
    // Bounded by both numbers, because `written` is the module's own claim: with room for 3 and 5
    // claimed, only 3 slots are read. With a count of 0 the list is never asked for, and the
    // module loads with no types.
    for (uint32_t i = 0; i < list.written && i < count.count; ++i) {
        const std::string guid = guidText(buffer.data() + size_t{i} * kGuidTextBytes);
        if (!seen.insert(guid).second) {
            continue;
        }
        ZephTypeEntryPoints table{};
        table.size = kTypeEntryPointsSize;
        ZephEntryPointRequest tableRequest{};
        tableRequest.size = kEntryPointRequestSize;
        copyGuid(tableRequest.guid, guid.c_str());
        tableRequest.record = &table;
        TypeInfo type;
        type.guid = guid;
        type.advisor = advisor_;
        // The order matters: complete() guards the calls describe() makes, and describe() gives
        // the name that add() tests for a repeat. The type is moved away in the last step, so the
        // failure below records the separate `guid`.
        if (getEntryPoints_(&tableRequest) != 0 || !complete(table) || !describe(table, type) ||
            !types_.add(std::move(type))) {
            unusable_.push_back(guid);
        }
    }
    return true;
}

}  // namespace zephrender
