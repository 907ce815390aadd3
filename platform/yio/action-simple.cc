// YSimpleAction: an action whose "activate" signal does the work, with the
// properties an application watches ("enabled" above all).

#include <yio/yapplication.h>

#include "action-name.h"

struct _YSimpleAction {
  YObject parent_instance;
  char *name;
  YVariantType *parameter_type;
  char *parameter_type_text;  // its type string, for the property
  yboolean enabled;
};

enum { PROP_0, PROP_NAME, PROP_PARAMETER_TYPE, PROP_ENABLED };

static yuint activate_signal;
static YParamSpec *enabled_pspec;

static const char *simple_get_name(YAction *action) { return Y_SIMPLE_ACTION(action)->name; }

static const YVariantType *simple_get_parameter_type(YAction *action) {
  return Y_SIMPLE_ACTION(action)->parameter_type;
}

static yboolean simple_get_enabled(YAction *action) { return Y_SIMPLE_ACTION(action)->enabled; }

static void simple_activate(YAction *action, YVariant *parameter) {
  y_signal_emit(action, activate_signal, 0, parameter);
}

static void y_simple_action_action_init(YActionInterface *iface) {
  iface->get_name = simple_get_name;
  iface->get_parameter_type = simple_get_parameter_type;
  iface->get_enabled = simple_get_enabled;
  iface->activate = simple_activate;
}

Y_DEFINE_TYPE_WITH_CODE(YSimpleAction, y_simple_action, Y_TYPE_OBJECT,
                        Y_IMPLEMENT_INTERFACE(y_action_get_type(), y_simple_action_action_init));

static void y_simple_action_init(YSimpleAction *self) { self->enabled = TRUE; }

static void simple_finalize(YObject *object) {
  YSimpleAction *self = Y_SIMPLE_ACTION(object);
  y_free(self->name);
  y_variant_type_free(self->parameter_type);
  y_free(self->parameter_type_text);
  Y_OBJECT_CLASS(y_simple_action_parent_class)->finalize(object);
}

static void simple_set_property(YObject *object, yuint id, const YValue *value, YParamSpec *) {
  YSimpleAction *self = Y_SIMPLE_ACTION(object);
  switch (id) {
    case PROP_NAME:
      y_free(self->name);
      self->name = y_value_dup_string(value);
      break;
    case PROP_PARAMETER_TYPE: {
      const char *text = y_value_get_string(value);
      y_variant_type_free(self->parameter_type);
      self->parameter_type = nullptr;
      y_free(self->parameter_type_text);
      self->parameter_type_text = nullptr;
      if (text && y_variant_type_string_is_valid(text)) {
        self->parameter_type = y_variant_type_new(text);
        self->parameter_type_text = y_strdup(text);
      } else if (text)
        y_return_if_fail_warning("Ylem-YIO", "y_simple_action_new",
                                 "y_variant_type_string_is_valid (parameter_type)");
      break;
    }
    case PROP_ENABLED: y_simple_action_set_enabled(self, y_value_get_boolean(value)); break;
  }
}

static void simple_get_property(YObject *object, yuint id, YValue *value, YParamSpec *) {
  YSimpleAction *self = Y_SIMPLE_ACTION(object);
  switch (id) {
    case PROP_NAME: y_value_set_string(value, self->name); break;
    case PROP_PARAMETER_TYPE: y_value_set_string(value, self->parameter_type_text); break;
    case PROP_ENABLED: y_value_set_boolean(value, self->enabled); break;
  }
}

static void y_simple_action_class_init(YSimpleActionClass *klass) {
  YObjectClass *object_class = Y_OBJECT_CLASS(klass);
  object_class->finalize = simple_finalize;
  object_class->set_property = simple_set_property;
  object_class->get_property = simple_get_property;
  const auto construct_only = YParamFlags(Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT_ONLY);
  y_object_class_install_property(
      object_class, PROP_NAME,
      y_param_spec_string("name", "Name", "The action's name", nullptr, construct_only));
  y_object_class_install_property(
      object_class, PROP_PARAMETER_TYPE,
      y_param_spec_string("parameter-type", "Parameter type",
                          "The type string of the parameter, if any", nullptr, construct_only));
  enabled_pspec =
      y_param_spec_boolean("enabled", "Enabled", "Whether the action may be activated", TRUE,
                           YParamFlags(Y_PARAM_READWRITE | Y_PARAM_EXPLICIT_NOTIFY));
  y_object_class_install_property(object_class, PROP_ENABLED, enabled_pspec);
  activate_signal =
      y_signal_new("activate", y_simple_action_get_type(), Y_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   y_cclosure_marshal_VOID__VARIANT, Y_TYPE_NONE, 1, Y_TYPE_VARIANT);
}

YSimpleAction *y_simple_action_new(const char *name, const YVariantType *parameter_type) {
  y_return_val_if_fail(y_action_name_is_valid(name), nullptr);
  char *type = parameter_type ? y_variant_type_dup_string(parameter_type) : nullptr;
  auto *action = static_cast<YSimpleAction *>(
      y_object_new(y_simple_action_get_type(), "name", name, "parameter-type", type, nullptr));
  y_free(type);
  return action;
}

void y_simple_action_set_enabled(YSimpleAction *simple, yboolean enabled) {
  y_return_if_fail(Y_IS_SIMPLE_ACTION(simple));
  enabled = enabled != FALSE;
  if (simple->enabled == enabled) return;
  simple->enabled = enabled;
  y_object_notify_by_pspec(Y_OBJECT(simple), enabled_pspec);
}
