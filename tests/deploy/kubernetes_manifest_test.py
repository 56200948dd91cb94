#!/usr/bin/env python3
"""The manifest of deploy/kubernetes passes its check, and each fault that
would break a class on Kubernetes is caught.
  kubernetes_manifest_test.py MANIFEST"""
import os
import sys
import unittest

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kubernetes_manifest  # noqa: E402

MANIFEST = sys.argv.pop(1) if len(sys.argv) > 1 else None

# Each fault: the text replaced in the manifest, and what the check says.
FAULTS = [
    ("terminationGracePeriodSeconds: 660", "terminationGracePeriodSeconds: 600", "cut the drain short"),
    ("--drain-limit=600", "--drain-limit=900", "cut the drain short"),
    ("path: /readyz", "path: /ready", "readinessProbe does not ask /readyz"),
    ("path: /healthz", "path: /", "livenessProbe does not ask /healthz"),
    ('command: ["/bin/sleep", "5"]', 'command: ["/bin/true"]', "no preStop pause"),
    ("replicas: 3", "replicas: 1", "the docs say three"),
    ("containerPort: 8080", "containerPort: 9090", "not the container's port"),
    ("requests: {cpu: 100m, memory: 300Mi}", "requests: {memory: 300Mi}", "no resources.requests.cpu"),
    ("limits: {memory: 1Gi}", "limits: {}", "no resources.limits.memory"),
    ("--db=postgresql://", "--db=/var/lib/", "do not share a PostgreSQL"),
    ("nginx.ingress.kubernetes.io/affinity: cookie", "nginx.ingress.kubernetes.io/affinity: none", "no cookie affinity"),
    ("prometheus.io/scrape: \"true\"", "prometheus.io/scrape: \"false\"", "not annotated for scraping"),
    ("maxUnavailable: 1\n  selector", "maxUnavailable: 2\n  selector", "more than one pod"),
    ("apiVersion: policy/v1", "apiVersion: policy/v1beta1", "not policy/v1"),
    ("    - host: class.example.org", "    - host: other.example.org", "--allow-host"),
    ("                name: wardround\n", "                name: ward\n", "is not the Service"),
    ("  selector: {app: wardround}\n  ports", "  selector: {app: ward}\n  ports", "Service: its selector"),
]


class KubernetesManifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(MANIFEST, encoding="utf-8") as manifest:
            cls.text = manifest.read()

    def problems(self, text):
        return kubernetes_manifest.check([d for d in yaml.safe_load_all(text) if d is not None])

    def test_the_manifest_keeps_what_the_docs_say(self):
        self.assertEqual(self.problems(self.text), [])

    def test_each_fault_is_caught(self):
        for old, new, said in FAULTS:
            with self.subTest(fault=new):
                self.assertIn(old, self.text, "the fault's text is no longer in the manifest")
                problems = self.problems(self.text.replace(old, new, 1))
                self.assertTrue(any(said in p for p in problems), problems)


if __name__ == "__main__":
    if not MANIFEST:
        sys.exit(__doc__)
    unittest.main()
