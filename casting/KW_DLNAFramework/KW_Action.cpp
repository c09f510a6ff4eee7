/*
 * Reads and replaces a message's named inputs in an ordered list, so replacing a value keeps its
 * place and a missing name reads as an empty string.
 */
#include "casting/KW_DLNAFramework/KW_Action.h"

QString KW_Action::input(const QString& name) const {
    for (const auto& arg : inputs)
        if (arg.first == name)
            return arg.second;
    return {};
}

void KW_Action::setInput(const QString& name, const QString& value) {
    for (auto& arg : inputs)
        if (arg.first == name) {
            arg.second = value;
            return;
        }
    inputs.append({name, value});
}
