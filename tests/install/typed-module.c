/* A plain module that defines an object type with the type macros, for the
 * test that loads it, closes it and loads it again: typed_module_new makes
 * one of its objects, typed_module_finalized counts those finalised. */
#include <ylem-object.h>

Y_DECLARE_FINAL_TYPE(ModWidget, mod_widget, MOD, WIDGET, YObject);

struct _ModWidget {
  YObject parent_instance;
};

typedef struct {
  int serial;
} ModWidgetPrivate;

Y_DEFINE_TYPE_WITH_PRIVATE(ModWidget, mod_widget, Y_TYPE_OBJECT);

static int finalized;
static int made;

static void mod_widget_finalize(YObject *object) {
  finalized++;
  Y_OBJECT_CLASS(mod_widget_parent_class)->finalize(object);
}

static void mod_widget_class_init(ModWidgetClass *klass) {
  Y_OBJECT_CLASS(klass)->finalize = mod_widget_finalize;
}

static void mod_widget_init(ModWidget *self) {
  ((ModWidgetPrivate *)mod_widget_get_instance_private(self))->serial = ++made;
}

YType typed_module_type(void) { return mod_widget_get_type(); }

YObject *typed_module_new(void) { return y_object_new(mod_widget_get_type(), NULL); }

int typed_module_finalized(void) { return finalized; }
