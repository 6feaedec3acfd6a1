#pragma once

// Everything a host program needs to serve its forms to web browsers:
//
//   #include "formlet/formlet.h"
//
// the forms toolkit (Form, the control kinds, Value), positions in twips (1440 to the inch),
// and the Formlet control that runs the server inside the program. Link with libformlet
// (CMake: find_package(Formlet) and the target Formlet::formlet; pkg-config: formlet).
// Everything is in namespace formlet and needs C++20.

#include "formlet/color.h"
#include "formlet/combo_box.h"
#include "formlet/control.h"
#include "formlet/controls.h"
#include "formlet/date_time.h"
#include "formlet/descriptor_watch.h"
#include "formlet/error.h"
#include "formlet/flex_grid.h"
#include "formlet/form.h"
#include "formlet/formlet_control.h"
#include "formlet/image.h"
#include "formlet/number_text.h"
#include "formlet/object.h"
#include "formlet/option_button.h"
#include "formlet/picture.h"
#include "formlet/progress_bar.h"
#include "formlet/value.h"
#include "formlet/web_browser.h"
