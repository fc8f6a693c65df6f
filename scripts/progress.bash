# Sourced by the scripts that work long: `progress TEXT` writes TEXT as a
# line on standard error when it is a terminal, the first at once and then
# at most one every two seconds; elsewhere nothing. Standard output, which
# carries the scripts' results, is never written.
progress_at=-2
progress() {
  [[ -t 2 ]] || return 0
  ((SECONDS - progress_at >= 2)) || return 0
  progress_at=$SECONDS
  printf '%s\n' "$*" >&2
}
