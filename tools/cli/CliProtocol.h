// tintoral-cli's protocols: `register show ID --format pdf|odt --output FILE`. Linked by the
// program that draws documents (tintoral-cli-documents) and by the tests, not by tintoral-cli.
#pragma once

// Lets RunCli draw protocols (SetProtocolCommand). The process needs a QGuiApplication.
void EnableCliProtocols();
