#pragma once

// The one error path of the window. Every handler runs inside guarded(): an
// exception that escapes it (zef::Error or any other) never reaches Qt's
// event loop; it ends the handler and shows the standard error box, after
// which the window keeps running unless the user ends the program there.

#include "error.h"

#include <exception>
#include <string>
#include <utility>

class QWidget;

namespace zef {

// The critical box: title "Zeferon", the message as the text, the path (in
// native separators, on one line) as the informative text when there is
// one; "Continue" (the Ok button) goes on, "Quit Zeferon" (the Abort
// button) ends the program. Its objectName is "errorBox".
void showErrorBox(QWidget *owner, const std::string &message, const std::string &path = {});

template <class F>
void guarded(QWidget *owner, F &&handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const Error &error) {
        showErrorBox(owner, error.what(), error.path());
    } catch (const std::exception &error) {
        showErrorBox(owner, error.what());
    } catch (...) {
        showErrorBox(owner, "Unknown error");
    }
}

} // namespace zef
