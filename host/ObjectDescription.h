// The reader of node-type descriptions: plug-ins hand it their description document, and hosts
// ask it about each implementation GUID. Every function returns 0 for success and 1 for an
// unknown GUID, a missing output or (for the release functions) a block it did not hand out.
#pragma once

#include "ZephTypes.h"

// A check of a parameter value that a plug-in registers for one parameter of one node type.
using ZephValidationCheck = bool (*)(const _ZEPHParameter& parameter);

class ZEPHM_API ObjectDescription {
public:
    // Reads a description document (internal entities expanded, no network, no external DTD or
    // entity ever loaded). It replaces what an earlier call read. 1 when it cannot be read.
    static unsigned int loadDescriptionXml(const char* data, int size);

    static unsigned int getName(const char* guid, ZephChar** name);
    static unsigned int releaseName(ZephChar* name);
    // The language is a code such as u"en"; null or a language the document lacks gives the
    // first text the document has.
    static unsigned int getNickname(const char* guid, ZephChar** nickname, const ZephChar* lang);
    static unsigned int releaseNickname(ZephChar* nickname);
    static unsigned int getDescription(const char* guid, ZephChar** description,
                                       const ZephChar* lang);
    static unsigned int releaseDescription(ZephChar* description);
    static unsigned int getClassificationList(const char* guid, ZephChar*** list,
                                              unsigned int* count);
    static unsigned int releaseClassificationList(ZephChar** list, unsigned int count);
    static unsigned int getParameterDescriptionList(const char* guid,
                                                    _ZEPHParameterDescription** list,
                                                    unsigned int* count, const ZephChar* lang);
    static unsigned int releaseParameterDescriptionList(_ZEPHParameterDescription* list,
                                                        unsigned int count);

    // Registers (or replaces) the check of one parameter of one node type.
    static unsigned int addValidationCheck(const char* guid, const ZephString& parameterName,
                                           ZephValidationCheck check);
    // Withdraws that check, only when it is the one registered (a plug-in unloading withdraws its
    // own checks and leaves another's replacement in place): 0 when removed, 1 when not found.
    static unsigned int removeValidationCheck(const char* guid, const ZephString& parameterName,
                                              ZephValidationCheck check);
    // The check registered for that parameter, or null.
    static ZephValidationCheck findValidationCheck(const char* guid,
                                                   const ZephString& parameterName);
    // Forgets the document and every check (for hosts that load several times).
    static void reset();
};
