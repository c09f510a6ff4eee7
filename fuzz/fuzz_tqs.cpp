// The download's state file (".tqs"): what it takes must write and read back the same.
#include "engines/nelvar/NelvarContainer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Refused input is an ordinary outcome; only a state the parser accepts has to survive being
    // written and read again.
    const auto state = nelvar::CContainer::ParseState(text);
    if (!state) return 0;
    const auto again = nelvar::CContainer::ParseState(nelvar::CContainer::StateText(*state));
    // The order matters: a missing result is caught before it is dereferenced, and unequal segment
    // counts before the loop below indexes both lists with one counter.
    if (!again || again->total != state->total || again->segments.size() != state->segments.size()) std::abort();
    for (size_t i = 0; i < state->segments.size(); ++i) {
        if (again->segments[i].md5 != state->segments[i].md5 || again->segments[i].size != state->segments[i].size)
            std::abort();
    }
    (void)state->DoneBytes();
    return 0;
}
