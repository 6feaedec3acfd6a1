// The hello example's source built into the kit's test of it (hello_kit_test.cpp), its main
// renamed HelloMain, so that the test runs the whole program as it is.
#define main HelloMain
#include "examples/hello/main.cpp"
