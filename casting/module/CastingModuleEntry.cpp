// The casting module's entry: the program's one facade and the player
// stacks over it.
#include "casting/player/CastingModule.h"
#include "casting/player/PlayerCastStack.h"

namespace {

class ProgramCasting final : public CastingModule {
public:
    explicit ProgramCasting(const CastingModuleFolders& folders) : m_upnp(folders) {}

    std::shared_ptr<CastStack> makeStack() override { return std::make_shared<PlayerCastStack>(&m_upnp); }
    void stop() override { m_upnp.stop(); }

private:
    CGUpnp m_upnp;
};

}  // namespace

extern "C" Q_DECL_EXPORT CastingModule* mc_casting_module_create(const CastingModuleFolders& folders) {
    return new ProgramCasting(folders);
}
