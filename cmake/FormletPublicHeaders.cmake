# The public header tree: what a host program includes, as "formlet/<name>.h", and all that
# `cmake --install` puts under include/. Each public header is copied from the source tree
# into ${FORMLET_PUBLIC_INCLUDE_DIR}/formlet/ with its includes of other public headers
# rewritten from "engine/<layer>/<file>.h" to "formlet/<name>.h". A public header that includes
# any other header of the library (an internal one) stops the configuration, so the installed
# tree always compiles on its own.
#
# Sets FORMLET_PUBLIC_INCLUDE_DIR and FORMLET_PUBLIC_HEADER_FILES (the generated files).

# Source path, then installed name: the toolkit's forms, controls and values, and the control.
set(FORMLET_PUBLIC_HEADERS
    include/formlet/formlet.h formlet.h
    engine/server/formlet.h formlet_control.h
    engine/platform/color.h color.h
    engine/platform/combo_box.h combo_box.h
    engine/platform/control.h control.h
    engine/platform/controls.h controls.h
    engine/platform/date_time.h date_time.h
    engine/platform/error.h error.h
    engine/platform/flex_grid.h flex_grid.h
    engine/platform/form.h form.h
    engine/platform/image.h image.h
    engine/platform/object.h object.h
    engine/platform/option_button.h option_button.h
    engine/platform/picture.h picture.h
    engine/platform/progress_bar.h progress_bar.h
    engine/platform/value.h value.h
    engine/platform/web_browser.h web_browser.h)

set(FORMLET_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set(FORMLET_PUBLIC_HEADER_FILES)

# Where each source path and each installed name goes.
set(public_pairs ${FORMLET_PUBLIC_HEADERS})
while(public_pairs)
  list(POP_FRONT public_pairs source name)
  set(public_name_of_${source} ${name})
  set(public_name_of_formlet/${name} ${name})
endwhile()

set(public_pairs ${FORMLET_PUBLIC_HEADERS})
while(public_pairs)
  list(POP_FRONT public_pairs source name)
  set(source_file ${PROJECT_SOURCE_DIR}/${source})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                              ${source_file})
  file(READ ${source_file} text)
  string(REGEX MATCHALL "#include \"[^\"]*\"" includes "${text}")
  foreach(directive IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]*)\"" "\\1" included "${directive}")
    if(NOT DEFINED public_name_of_${included})
      message(FATAL_ERROR "The public header ${source} includes \"${included}\", which is not "
                          "public: forward-declare what it needs, or move the include into "
                          "the source file.")
    endif()
    string(REPLACE "${directive}" "#include \"formlet/${public_name_of_${included}}\"" text
                   "${text}")
  endforeach()

  # Written only when it changes, so that reconfiguring rebuilds nothing needlessly.
  set(target_file ${FORMLET_PUBLIC_INCLUDE_DIR}/formlet/${name})
  set(old_text "")
  if(EXISTS ${target_file})
    file(READ ${target_file} old_text)
  endif()
  if(NOT old_text STREQUAL text)
    file(WRITE ${target_file} "${text}")
  endif()
  list(APPEND FORMLET_PUBLIC_HEADER_FILES ${target_file})
endwhile()
