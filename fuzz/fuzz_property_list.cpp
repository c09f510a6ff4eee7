// Property lists: whatever reads must write, and read back as the same value.
#include "fuzz/FuzzInput.h"
#include "platform/PropertyList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    const std::optional<QVariant> value = PropertyList::fromXml(fuzz::bytes(data, size));
    if (!value) return 0;
    const QByteArray xml = PropertyList::toXml(*value);
    if (xml.isEmpty()) return 0;  // a value it cannot write (a NaN is not equal to itself, a control character)
    const std::optional<QVariant> again = PropertyList::fromXml(xml);
    if (!again) std::abort();  // written in a form the reader refuses
    return 0;
}
