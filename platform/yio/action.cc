// The action interfaces: YAction (something named that can be activated,
// perhaps with a typed parameter) and YActionMap (actions kept by name), as
// YApplication exports them to ActivateAction requests.

#include <yio/yapplication.h>

static void y_action_default_init(YActionInterface *iface) { (void)iface; }

Y_DEFINE_INTERFACE(YAction, y_action, Y_TYPE_OBJECT);

const char *y_action_get_name(YAction *action) {
  y_return_val_if_fail(Y_IS_ACTION(action), nullptr);
  return Y_ACTION_GET_IFACE(action)->get_name(action);
}

const YVariantType *y_action_get_parameter_type(YAction *action) {
  y_return_val_if_fail(Y_IS_ACTION(action), nullptr);
  return Y_ACTION_GET_IFACE(action)->get_parameter_type(action);
}

yboolean y_action_get_enabled(YAction *action) {
  y_return_val_if_fail(Y_IS_ACTION(action), FALSE);
  return Y_ACTION_GET_IFACE(action)->get_enabled(action);
}

void y_action_activate(YAction *action, YVariant *parameter) {
  y_return_if_fail(Y_IS_ACTION(action));
  if (parameter) y_variant_ref_sink(parameter);
  const YVariantType *expected = y_action_get_parameter_type(action);
  if (expected ? !parameter || !y_variant_is_of_type(parameter, expected) : parameter != nullptr)
    y_return_if_fail_warning("Ylem-YIO", __func__, "the parameter has the action's type");
  else if (y_action_get_enabled(action))
    Y_ACTION_GET_IFACE(action)->activate(action, parameter);
  if (parameter) y_variant_unref(parameter);
}

static void y_action_map_default_init(YActionMapInterface *iface) { (void)iface; }

Y_DEFINE_INTERFACE(YActionMap, y_action_map, Y_TYPE_OBJECT);

YAction *y_action_map_lookup_action(YActionMap *action_map, const char *action_name) {
  y_return_val_if_fail(Y_IS_ACTION_MAP(action_map), nullptr);
  y_return_val_if_fail(action_name != nullptr, nullptr);
  return Y_ACTION_MAP_GET_IFACE(action_map)->lookup_action(action_map, action_name);
}

void y_action_map_add_action(YActionMap *action_map, YAction *action) {
  y_return_if_fail(Y_IS_ACTION_MAP(action_map));
  y_return_if_fail(Y_IS_ACTION(action));
  Y_ACTION_MAP_GET_IFACE(action_map)->add_action(action_map, action);
}

void y_action_map_remove_action(YActionMap *action_map, const char *action_name) {
  y_return_if_fail(Y_IS_ACTION_MAP(action_map));
  y_return_if_fail(action_name != nullptr);
  Y_ACTION_MAP_GET_IFACE(action_map)->remove_action(action_map, action_name);
}
