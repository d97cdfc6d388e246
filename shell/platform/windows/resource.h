// Resource numbers of the Windows executable.
#pragma once

// The application icon group; 32512 is the number the system looks for as an application's
// default icon.
#define IDI_ZAQPOP 32512
