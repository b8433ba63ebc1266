# Sourced by the end-to-end scripts that need a session bus: runs the script
# again ("$0" with its arguments) on a session bus of its own, which starts no
# service by itself (only what the script starts answers on it), within 160 s,
# and exits with its status. Inside, DBCSEDIT_TEST_PRIVATE_BUS is set.
run_on_private_bus() {
  local status=0
  bus_config=$(mktemp)
  trap 'rm -f "$bus_config"' EXIT
  cat >"$bus_config" <<'CONFIG'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
  DBCSEDIT_TEST_PRIVATE_BUS=1 timeout -k 10 160 \
    dbus-run-session --config-file="$bus_config" -- bash "$0" "$@" || status=$?
  [ "$status" -ne 124 ] || echo "FAIL: the test did not finish within its time" >&2
  exit "$status"
}
