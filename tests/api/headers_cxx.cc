/* Every public header, compiled as strict C++ as well. */
#include <tovarine/fonts.h>
#include <tovarine/graphics.h>
#include <tovarine/ostrevane.h>
#include <tovarine/shaped_text.h>

int tovarine_header_check_cxx(void) { return (int)sizeof(tovarine_device) + (int)sizeof(tovarine_input_report); }
