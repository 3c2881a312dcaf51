// The type entry-point table of one node type: its own five descriptive getters, which ask the
// host's description service with the type's implementation GUID, the host's five release
// functions, its own create, and the destroy shared by every type.
#pragma once

#include "host/ZephPluginRecords.h"
#include "host/zeph.h"

namespace movfx {

// Deletes a node of any type through its virtual destructor; nothing for null. Always 0. Inline,
// so that each module's registration table brings its own and needs none of its exports.
inline int destroyNode(VideoObject* node) {
    delete node;
    return 0;
}

template <class Node>
struct TypeEntryPoints {
    static unsigned int getName(ZephChar** name) {
        return ObjectDescription::getName(Node::kImplGuid, name);
    }
    static unsigned int getNickname(ZephChar** nickname, const ZephChar* lang) {
        return ObjectDescription::getNickname(Node::kImplGuid, nickname, lang);
    }
    static unsigned int getDescription(ZephChar** description, const ZephChar* lang) {
        return ObjectDescription::getDescription(Node::kImplGuid, description, lang);
    }
    static unsigned int getClassificationList(ZephChar*** list, unsigned int* count) {
        return ObjectDescription::getClassificationList(Node::kImplGuid, list, count);
    }
    static unsigned int getParameterDescriptionList(_ZEPHParameterDescription** list,
                                                    unsigned int* count, const ZephChar* lang) {
        return ObjectDescription::getParameterDescriptionList(Node::kImplGuid, list, count, lang);
    }

    // Makes a node with the given name and stores it in the place given: 0. A null place or
    // name, or a node that cannot be made, gives 1 and stores nothing, rather than a crash or
    // an exception across the boundary.
    static int create(VideoObject** node, const ZephChar* name) {
        if (node == nullptr || name == nullptr) {
            return 1;
        }
        try {
            *node = new Node(ZephString(name));
            return 0;
        } catch (...) {
            return 1;
        }
    }

    // The entry-point filler: 1 and nothing written unless the size field holds 52.
    static int fill(void* table) {
        auto* entryPoints = static_cast<ZephTypeEntryPoints*>(table);
        if (entryPoints == nullptr || entryPoints->size != kTypeEntryPointsSize) {
            return 1;
        }
        entryPoints->getName = &getName;
        entryPoints->releaseName = &ObjectDescription::releaseName;
        entryPoints->getNickname = &getNickname;
        entryPoints->releaseNickname = &ObjectDescription::releaseNickname;
        entryPoints->getDescription = &getDescription;
        entryPoints->releaseDescription = &ObjectDescription::releaseDescription;
        entryPoints->getClassificationList = &getClassificationList;
        entryPoints->releaseClassificationList = &ObjectDescription::releaseClassificationList;
        entryPoints->getParameterDescriptionList = &getParameterDescriptionList;
        entryPoints->releaseParameterDescriptionList =
            &ObjectDescription::releaseParameterDescriptionList;
        entryPoints->create = &create;
        entryPoints->destroy = &destroyNode;
        return 0;
    }
};

}  // namespace movfx
