/* The greeter library: a greeting kept in the library's resource bundle, and
 * an object that says it and tells its "greeted" handlers. */
#ifndef GREETER_H
#define GREETER_H

#include <ylem-object.h>

/* The greeting text of the bundle, newly allocated; NULL and a message on
 * standard error when the bundle is missing. */
char *greeter_greeting(void);

/* Prints the greeting for `name` `times` times, then emits "greeted" on a
 * greeter object; `handler` is connected to the signal. */
void greeter_greet(const char *name, int times, YCallback handler, ypointer data);

#endif
