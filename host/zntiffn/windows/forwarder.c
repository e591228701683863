/* ZANTIFFN.DLL has no code of its own: its module definition file forwards every
 * export to zntiffn.dll. A DLL needs one object file; this is it. */
typedef int zantiffn_forwarder_only;
