// The program's version: the release, and the commit it was built from when
// built from a git checkout (the build writes its definition).
#pragma once

const char* morvek_version();
