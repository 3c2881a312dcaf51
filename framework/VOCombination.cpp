/*
 * Reads the list parameter afresh on each call and resolves its elements to nodes by their text.
 */
#include "VOCombination.h"

#include "framework/ParameterTable.h"

VideoObject* VOCombination::getInput(uint64_t index) const {
    const _ZEPHParameter& p = getParameter(movfx::parameterName<kInput>());
    if (p.type != ZEPH_TYPE_LIST || p.value.list == nullptr || index >= p.count) {
        return nullptr;
    }
    const _ZEPHListElement& element = p.value.list[index];
    if (element.type != ZEPH_TYPE_REFERENCE) {
        return nullptr;
    }
    return movfx::resolveReference(*this, element.value.text);
}

uint64_t VOCombination::getInputCount() const {
    const _ZEPHParameter& p = getParameter(movfx::parameterName<kInput>());
    // Elements of every type count, so getInput can still answer null below this count.
    return p.type == ZEPH_TYPE_LIST ? p.count : 0;
}
