// tintoral-cli hands the commands that draw a document to tintoral-cli-documents, which links
// Qt Gui: beside this program in the build tree, at TINTORAL_DOCUMENTS_HELPER (relative to this
// program's folder) once installed. Its output and exit code are the command's.
#pragma once

// Runs the helper with this program's arguments; returns its exit code, or 2 with a message
// on standard error when it cannot be started.
int HandToDocuments(char** argv);
