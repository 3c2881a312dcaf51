#!/usr/bin/env bash
# One film on Kubernetes: the Indexed Job of kubernetes-parts.yaml renders the parts, and when
# all of them are complete the Job of kubernetes-join.yaml joins them into /film/film.mp4 on the
# shared volume. Kubernetes has no dependencies between Jobs, so this script waits in between.
#
#   examples/farm/kubernetes.sh [TIMEOUT]     (default 1h; kubectl's context and namespace)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
timeout=${1:-1h}
kubectl delete job film-parts film-join --ignore-not-found
kubectl apply -f "$here/kubernetes-parts.yaml"
# Complete, or failed after the retries: wait for either, then tell them apart.
kubectl wait job/film-parts --for=condition=complete --timeout="$timeout" &
complete=$!
kubectl wait job/film-parts --for=condition=failed --timeout="$timeout" &
failed=$!
wait -n "$complete" "$failed" || true
kill "$complete" "$failed" 2>/dev/null || true
if [ "$(kubectl get job film-parts -o jsonpath='{.status.succeeded}')" != \
     "$(kubectl get job film-parts -o jsonpath='{.spec.completions}')" ]; then
  echo "kubernetes.sh: the parts did not all complete; see kubectl logs job/film-parts" >&2
  exit 1
fi
kubectl apply -f "$here/kubernetes-join.yaml"
kubectl wait job/film-join --for=condition=complete --timeout="$timeout"
