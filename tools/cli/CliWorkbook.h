// tintoral-cli's workbooks: `register export --format xlsx --output FILE`. Linked by the
// program that draws documents (tintoral-cli-documents) and by the tests, not by tintoral-cli.
#pragma once

// Lets RunCli write workbooks (SetWorkbookCommand).
void EnableCliWorkbooks();
