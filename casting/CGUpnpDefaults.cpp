// The program's folders for the facade. Apart from CGUpnp.cpp so that the
// casting module, which is handed its folders, links nothing of foundation/.
#include "casting/CGUpnp.h"

#include "foundation/Utils.h"
#include "platform/Bundle.h"

CGUpnp::Folders CGUpnp::programFolders() {
    return Folders{Bundle::main().pathForResource(QStringLiteral("casting")), Utils::ZvdDocumentPath()};
}
