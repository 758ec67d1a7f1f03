# Sourced by the scripts that run the mutation runner: its second seed from the commit being tested,
# so every commit tries inputs of its own besides seed 1's (without git the runner takes today's date).
mutation_seed_from_commit() {
  local commit
  commit=$(git -C "$1" rev-parse --short=8 HEAD 2>/dev/null) || return 0
  export TANDREL_MUTATION_SECOND_SEED=$((16#$commit)) TANDREL_MUTATION_SECOND_SEED_FROM="commit $commit"
}
