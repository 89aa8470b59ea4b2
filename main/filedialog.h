#pragma once

// Running the window's file dialogs.

class QFileDialog;

// Shows `dialog` modally and returns its result, as exec() does. A name
// typed into the dialog may leave its completer's list of names up when
// Return confirms the dialog, painted over the window behind; the list
// closes with the dialog.
int runFileDialog(QFileDialog &dialog);
