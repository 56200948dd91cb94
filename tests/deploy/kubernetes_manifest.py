#!/usr/bin/env python3
"""Checks deploy/kubernetes/wardround.yaml: it parses, each object is a kind
Kubernetes has at its API version with the fields it requires, and it keeps
what docs/deploy.md says of it (three replicas, the probes on /readyz and
/healthz, a preStop pause, a grace period longer than the drain, resources,
a Service for scraping, an Ingress with cookie affinity, a budget of one pod
at a time), with every name, port and label that one object gives another
matching.
  kubernetes_manifest.py MANIFEST
Prints each problem and exits 1 when there is any."""
import sys

import yaml

# The kinds the manifest uses, at the API versions the cluster serves them,
# and the fields each one must have under `spec`.
KINDS = {
    "Deployment": ("apps/v1", ["selector", "template"]),
    "Service": ("v1", ["ports"]),
    "Ingress": ("networking.k8s.io/v1", ["rules"]),
    "PodDisruptionBudget": ("policy/v1", ["selector"]),
}
PRESTOP_SECONDS_AT_LEAST = 1


def dig(node, *path):
    """The value at `path` (keys and list indexes), or None."""
    for step in path:
        if isinstance(step, int):
            if not isinstance(node, list) or step >= len(node):
                return None
        elif not isinstance(node, dict) or step not in node:
            return None
        node = node[step]
    return node


def option(args, name):
    """The value of `--name=VALUE` or `--name VALUE` among `args`."""
    for i, arg in enumerate(args):
        if arg.startswith(name + "="):
            return arg[len(name) + 1:]
        if arg == name and i + 1 < len(args):
            return args[i + 1]
    return None


def is_whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


def check(documents):
    problems = []
    by_kind = {}
    for index, doc in enumerate(documents):
        where = f"document {index + 1}"
        if not isinstance(doc, dict):
            problems.append(f"{where}: not a mapping")
            continue
        kind = doc.get("kind")
        if kind not in KINDS:
            problems.append(f"{where}: kind {kind!r} is none of {sorted(KINDS)}")
            continue
        version, required = KINDS[kind]
        if doc.get("apiVersion") != version:
            problems.append(f"{kind}: apiVersion {doc.get('apiVersion')!r}, not {version}")
        if not isinstance(dig(doc, "metadata", "name"), str):
            problems.append(f"{kind}: no metadata.name")
        for field in required:
            if dig(doc, "spec", field) is None:
                problems.append(f"{kind}: no spec.{field}")
        if kind in by_kind:
            problems.append(f"{kind}: twice")
        by_kind[kind] = doc
    missing = sorted(set(KINDS) - set(by_kind))
    if missing:
        problems.append(f"no {', '.join(missing)}")
        return problems

    deployment = by_kind["Deployment"]
    spec = deployment["spec"]
    pod = dig(spec, "template", "spec") or {}
    labels = dig(spec, "template", "metadata", "labels") or {}
    selector = dig(spec, "selector", "matchLabels") or {}
    if spec.get("replicas") != 3:
        problems.append(f"Deployment: {spec.get('replicas')!r} replicas, where the docs say three")
    if not selector or any(labels.get(k) != v for k, v in selector.items()):
        problems.append("Deployment: its selector does not match its pods' labels")
    containers = pod.get("containers") or []
    server = next((c for c in containers if "wardround-serve" in str(c.get("command", "")) + c.get("name", "")), None)
    if server is None:
        problems.append("Deployment: no wardround-serve container")
        return problems
    args = [str(a) for a in server.get("args") or []]
    ports = {p.get("name"): p.get("containerPort") for p in server.get("ports") or []}
    listen = option(args, "--listen") or ""
    if not listen.endswith(":" + str(ports.get("http"))):
        problems.append(f"Deployment: --listen {listen!r} is not the container's port http ({ports.get('http')})")
    if not str(option(args, "--db") or "").startswith(("postgresql://", "postgres://")):
        problems.append("Deployment: the replicas do not share a PostgreSQL --db")
    for probe, path in (("readinessProbe", "/readyz"), ("livenessProbe", "/healthz")):
        if dig(server, probe, "httpGet", "path") != path:
            problems.append(f"Deployment: {probe} does not ask {path}")
        port = dig(server, probe, "httpGet", "port")
        if port not in ports and port not in ports.values():
            problems.append(f"Deployment: {probe} asks port {port!r}, which the container does not have")
    pause = dig(server, "lifecycle", "preStop", "exec", "command") or []
    pause_seconds = int(pause[-1]) if len(pause) >= 2 and "sleep" in pause[0] and str(pause[-1]).isdigit() else None
    if pause_seconds is None or pause_seconds < PRESTOP_SECONDS_AT_LEAST:
        problems.append(f"Deployment: no preStop pause before the drain ({pause!r})")
    drain = option(args, "--drain-limit")
    grace = pod.get("terminationGracePeriodSeconds")
    if drain is None or not drain.isdigit():
        problems.append("Deployment: no --drain-limit")
    elif not is_whole(grace) or grace <= int(drain) + (pause_seconds or 0):
        problems.append(f"Deployment: terminationGracePeriodSeconds {grace!r} does not outlast the preStop pause "
                        f"({pause_seconds}) and --drain-limit ({drain}), so Kubernetes would cut the drain short")
    resources = server.get("resources") or {}
    for part, name in (("requests", "cpu"), ("requests", "memory"), ("limits", "memory")):
        if dig(resources, part, name) is None:
            problems.append(f"Deployment: no resources.{part}.{name}")

    service = by_kind["Service"]
    service_selector = dig(service, "spec", "selector") or {}
    if not service_selector or any(labels.get(k) != v for k, v in service_selector.items()):
        problems.append("Service: its selector matches no pod of the Deployment")
    service_ports = dig(service, "spec", "ports") or []
    for p in service_ports:
        target = p.get("targetPort")
        if target not in ports and target not in ports.values():
            problems.append(f"Service: targetPort {target!r} is no port of the container")
    annotations = dig(service, "metadata", "annotations") or {}
    if annotations.get("prometheus.io/scrape") != "true" or annotations.get("prometheus.io/path") != "/metrics":
        problems.append("Service: not annotated for scraping /metrics")

    ingress = by_kind["Ingress"]
    ingress_annotations = dig(ingress, "metadata", "annotations") or {}
    if ingress_annotations.get("nginx.ingress.kubernetes.io/affinity") != "cookie":
        problems.append("Ingress: no cookie affinity")
    backends = [dig(path, "backend", "service")
                for rule in dig(ingress, "spec", "rules") or []
                for path in dig(rule, "http", "paths") or []]
    service_name = dig(service, "metadata", "name")
    port_names = {p.get("name") for p in service_ports} | {p.get("port") for p in service_ports}
    if not backends:
        problems.append("Ingress: no backend")
    for backend in backends:
        if dig(backend, "name") != service_name:
            problems.append(f"Ingress: backend {dig(backend, 'name')!r} is not the Service {service_name!r}")
        port = dig(backend, "port", "name") or dig(backend, "port", "number")
        if port not in port_names:
            problems.append(f"Ingress: backend port {port!r} is not the Service's")
    hosts = {rule.get("host") for rule in dig(ingress, "spec", "rules") or []}
    allowed = {a.split("=", 1)[1] for a in args if a.startswith("--allow-host=")}
    if not hosts <= allowed:
        problems.append(f"Ingress: hosts {sorted(hosts - allowed)} are not given to the server with --allow-host")

    budget = by_kind["PodDisruptionBudget"]
    if dig(budget, "spec", "maxUnavailable") != 1:
        problems.append("PodDisruptionBudget: lets more than one pod go at a time")
    budget_selector = dig(budget, "spec", "selector", "matchLabels") or {}
    if not budget_selector or any(labels.get(k) != v for k, v in budget_selector.items()):
        problems.append("PodDisruptionBudget: its selector matches no pod of the Deployment")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], encoding="utf-8") as manifest:
            documents = [doc for doc in yaml.safe_load_all(manifest) if doc is not None]
    except (OSError, yaml.YAMLError) as error:
        print(f"{sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    problems = check(documents)
    for problem in problems:
        print(f"{sys.argv[1]}: {problem}", file=sys.stderr)
    if not problems:
        print(f"{sys.argv[1]}: {len(documents)} objects, as docs/deploy.md describes them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
