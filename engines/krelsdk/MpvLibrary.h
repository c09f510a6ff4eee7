#pragma once

// libmpv, opened at run time. The program does not link it: its libraries
// (some 175 of them) are loaded only when something is to play, off the
// GUI thread, and a missing or broken libmpv leaves the rest of the program
// working. Internal to the library.

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QString>

// The functions the engine calls, resolved once per loaded library.
#define KREL_MPV_FUNCTIONS(X) \
    X(client_api_version) \
    X(error_string) \
    X(free) \
    X(create) \
    X(initialize) \
    X(terminate_destroy) \
    X(set_option_string) \
    X(set_property) \
    X(set_property_string) \
    X(get_property) \
    X(get_property_string) \
    X(command) \
    X(command_node) \
    X(command_async) \
    X(free_node_contents) \
    X(request_log_messages) \
    X(observe_property) \
    X(wait_event) \
    X(wakeup) \
    X(render_context_create) \
    X(render_context_set_update_callback) \
    X(render_context_render) \
    X(render_context_report_swap) \
    X(render_context_free)

struct MpvApi {
#define KREL_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    KREL_MPV_FUNCTIONS(KREL_MPV_POINTER)
#undef KREL_MPV_POINTER
};

namespace MpvLibrary {

// The soname of the libmpv client API 2.x the headers describe.
inline constexpr const char* kDefaultName = "libmpv.so.2";

// Opens `name` and resolves every function; the table of a library once
// opened is kept for the rest of the run (libmpv is never unloaded). Null,
// with `error` saying why, when the library cannot be opened, lacks a
// function or speaks another major client API. Thread-safe.
const MpvApi* load(const QString& name, QString* error = nullptr);

// Makes `api` what load(name) answers from now on: a libmpv wrapped by its
// caller (tests watch what the engine asks of libmpv this way).
void provide(const QString& name, const MpvApi& api);

} // namespace MpvLibrary
