# Shared by the Windows build scripts: where the built-once parts are kept.
lv_win_cache() {
  local dir=${XDG_CACHE_HOME:-$HOME/.cache}/lumivane
  mkdir -p "$dir"
  echo "$dir"
}
