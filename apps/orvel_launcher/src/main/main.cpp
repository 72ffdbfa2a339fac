// orvl-launcher: the program, with the screens as its frame.
#include "main/startup.hpp"
#include "screens/frame_ui.hpp"

int main() { return orvl::main::launcher_main(orvl::screens::draw_frame_ui); }
