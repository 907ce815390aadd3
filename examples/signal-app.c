/* A signal with a marshaller that ylem-genmarshal wrote (app-marshal.h and
 * app-marshal.c from the line VOID:INT,STRING): a thermometer object tells
 * its handlers each new reading, with the unit as the signal's detail. */
#include <ylem-object.h>

#include <stdio.h>

#include "app-marshal.h"

typedef struct {
  YObject parent;
  int degrees;
} Thermometer;

typedef struct {
  YObjectClass parent_class;
} ThermometerClass;

static void on_reading(Thermometer *thermometer, int degrees, const char *unit, ypointer data) {
  (void)thermometer;
  printf("%s: %d %s\n", (const char *)data, degrees, unit);
}

int main(void) {
  YType type = y_type_register_static_simple(Y_TYPE_OBJECT, "Thermometer", sizeof(ThermometerClass),
                                             NULL, sizeof(Thermometer), NULL, 0);
  yuint reading =
      y_signal_new("reading", type, Y_SIGNAL_RUN_LAST | Y_SIGNAL_DETAILED, 0, NULL, NULL,
                   app_marshal_VOID__INT_STRING, Y_TYPE_NONE, 2, Y_TYPE_INT, Y_TYPE_STRING);
  Thermometer *thermometer;

  y_signal_set_va_marshaller(reading, type, app_marshal_VOID__INT_STRINGv);
  thermometer = y_object_new(type, NULL);
  y_signal_connect(thermometer, "reading", Y_CALLBACK(on_reading), "any unit");
  y_signal_connect(thermometer, "reading::celsius", Y_CALLBACK(on_reading), "celsius only");
  y_signal_emit(thermometer, reading, y_quark_from_string("celsius"), 21, "C");
  y_signal_emit_by_name(thermometer, "reading::fahrenheit", 70, "F");
  y_object_unref(thermometer);
  return 0;
}
