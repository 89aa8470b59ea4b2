#include "inventoryrun.h"

#include "paths.h"
#include "platform/process.h"
#include "textfile.h"
#include "workfiles.h"

namespace zef {

std::optional<Inventory> runInventory(const GribFiles &files, const std::string &S, const KeepDecoding &keepDecoding)
{
    const std::string out = workfile::inventoryList(S);
    const Path list = toPath(out);
    removeExisting(list);

    const NewTemporaries halfWritten(list.parent_path());
    ChildProcess lister(inventoryArguments(files, out));
    const std::optional<ProcessResult> ended = waitWhile(lister, keepDecoding);
    if (!ended || !succeeded(*ended))
        halfWritten.remove();
    if (!ended) {
        removeExisting(list);
        return std::nullopt;
    }
    std::vector<std::string> paths = files;
    paths.push_back(out);
    requireSuccess(*ended, paths);
    return readInventoryFile(out);
}

} // namespace zef
